import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it } from 'vitest';
import { setTransport, type Transport } from '../src/lib/bridge';
import { MainPage } from '../src/pages/MainPage';
import { DocPage } from '../src/doc/DocPage';
import { Markdown } from '../src/doc/Markdown';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function transportOf(answers: Record<string, () => unknown>): Transport {
  return {
    kind: 'loopback',
    async invoke(cmd) {
      const a = answers[cmd];
      if (!a) throw `${cmd}: not available in this build`;
      return a();
    },
    async listen() {
      return () => {};
    },
  };
}

async function render(el: React.ReactElement): Promise<HTMLElement> {
  const host = document.createElement('div');
  document.body.append(host);
  await act(async () => createRoot(host).render(el));
  for (let i = 0; i < 5; i++) await act(async () => new Promise((r) => setTimeout(r, 0)));
  return host;
}

afterEach(() => {
  document.body.innerHTML = '';
  setTransport(null);
});

describe('the main page', () => {
  it('shows the credential-store screen when the saved session cannot be read', async () => {
    setTransport(
      transportOf({
        current_session: () => {
          throw 'keychain access denied';
        },
      }),
    );
    const host = await render(<MainPage />);
    expect(host.querySelector('[data-phase="keychain"] h1')?.textContent).toBe('Kaddis could not read your saved session.');
    expect(host.querySelector('[data-phase="keychain"] button')?.textContent).toBe('Try again');
  });

  it('shows the sign-in error under the button', async () => {
    setTransport(
      transportOf({
        current_session: () => null,
        login: () => {
          throw 'sign-in did not finish';
        },
      }),
    );
    const host = await render(<MainPage />);
    expect(host.querySelector('h1')?.textContent).toBe('Sign in to continue');
    await act(async () => host.querySelector<HTMLButtonElement>('[data-phase="signed-out"] button')!.click());
    for (let i = 0; i < 5; i++) await act(async () => new Promise((r) => setTimeout(r, 0)));
    expect(host.querySelector('[role="alert"]')?.textContent).toBe("Sign-in didn't finish. Try again.");
  });
});

describe('the document page', () => {
  it('never turns document text into markup and opens only web and mail links as addresses', async () => {
    const links: string[] = [];
    const host = await render(<Markdown text={'<img src=x onerror=alert(1)> [a](javascript:alert(1)) [b](https://x.test) [[Plan|the plan]]'} onLink={(h) => links.push(h)} />);
    expect(host.querySelector('img')).toBeNull();
    const anchors = [...host.querySelectorAll('a')];
    expect(anchors.map((a) => a.getAttribute('href'))).toEqual(['#', 'https://x.test', '#']);
    await act(async () => anchors[2].click());
    expect(links).toEqual(['wikilink:Plan']);
  });

  it('shows the type chip, the archived banner and the two backlink groups', async () => {
    const host = await render(
      <DocPage
        spaceId="s"
        spaceName={() => 'Acme'}
        types={[{ slug: 'meeting', name: 'Meeting', props: [] }]}
        onLink={() => {}}
        onBacklink={() => {}}
        view={{
          status: 'ready',
          record: { doc_id: 'd', rel_path: 'a.md', title: 'A', body: 'x', props: [], prop_data: {}, type: 'meeting', icon: null, icon_color: null, archived: true },
          backlinks: [
            { src_doc_id: '1', rel_path: 'b.md', project_id: 's', src_title: 'B' },
            { src_doc_id: '2', rel_path: 'c.md', project_id: 't', project_name: 'Other', prop_key: 'Related' },
          ],
        }}
      />,
    );
    expect(host.querySelector('.chip')?.textContent).toBe('Meeting');
    expect(host.querySelector('.doc-banner')?.textContent).toBe('This doc is archived.');
    expect([...host.querySelectorAll('.backlinks summary')].map((s) => s.textContent)).toEqual(['Linked from · 1', 'Referenced by · 1']);
    expect(host.querySelector('.backlinks .chip')?.textContent).toBe('Other');
  });
});
