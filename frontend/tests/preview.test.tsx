// The preview frame: its addresses, the links and keys a preview may report, the throttle, and the
// HTML file view with its Preview and Code tabs.
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it } from 'vitest';
import { FileViewer } from '../src/doc/FileViewer';
import { previewAddress, previewKey, previewLink, previewSrc, throttle } from '../src/doc/preview';
import { setTransport } from '../src/lib/bridge';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
const TOKEN = 'a'.repeat(40);

afterEach(() => {
  document.body.innerHTML = '';
  setTransport(null);
});

describe('preview addresses', () => {
  it('put the token as the host on the scheme, or as the first segment behind another address, each segment encoded', () => {
    expect(previewAddress(TOKEN, 'apps/my app/index.html')).toBe(`halvo-preview://${TOKEN}/apps/my%20app/index.html`);
    expect(previewAddress(TOKEN, 'a#b.html', 'http://halvo-preview.localhost/')).toBe(`http://halvo-preview.localhost/${TOKEN}/a%23b.html`);
    expect(previewSrc(TOKEN, 'x.html', 'dark')).toBe(`halvo-preview://${TOKEN}/x.html?theme=dark`);
    expect(previewSrc(TOKEN, 'x.pdf', null)).toBe(`halvo-preview://${TOKEN}/x.pdf`);
  });

  it('open only files under the own token with clean segments, and web, mail and phone links outside', () => {
    const own = `halvo-preview://${TOKEN}/`;
    const cases: [string, unknown][] = [
      [`${own}docs/b%20c.html?x=1#top`, { kind: 'file', relPath: 'docs/b c.html' }],
      [`${own}`, null],
      [`${own}a/../secret.txt`, null],
      [`${own}a/%2e%2e/secret.txt`, null],
      [`${own}_kaddis/runtime.js`, null],
      [`${own}a%2Fb.html`, null],
      [`${own}a%5Cb.html`, null],
      [`${own}a%00.html`, null],
      [`${own}a//b.html`, null],
      [`${own}%E0%A4%A.html`, null],
      [`halvo-preview://${'b'.repeat(40)}/x.html`, null],
      ['HTTPS://example.test/', { kind: 'external', url: 'HTTPS://example.test/' }],
      ['mailto:a@b.test', { kind: 'external', url: 'mailto:a@b.test' }],
      ['tel:+1555', { kind: 'external', url: 'tel:+1555' }],
      ['javascript:alert(1)', null],
      ['file:///etc/passwd', null],
    ];
    for (const [href, want] of cases) expect([href, previewLink(href, TOKEN)]).toEqual([href, want]);
  });

  it('turn forwarded keys into frame actions as from an editable frame unless told otherwise', () => {
    expect(previewKey({ key: 'k', ctrl: true })).toBe('openPalette');
    expect(previewKey({ key: '?', shift: true })).toBeNull();
    expect(previewKey({ key: '?', shift: true, editable: false })).toBe('openShortcuts');
    expect(previewKey({ key: 'n', ctrl: true })).toBeNull();
    expect(previewKey({ key: 42 })).toBeNull();
  });

  it('lets one call through per interval', () => {
    let now = 1000;
    const gate = throttle(500, () => now);
    expect(gate()).toBe(true);
    now += 499;
    expect(gate()).toBe(false);
    now += 1;
    expect(gate()).toBe(true);
  });
});

describe('the HTML file view', () => {
  it('shows the preview frame under its token, and the code on its tab', async () => {
    const asked: string[] = [];
    setTransport({
      kind: 'loopback',
      async invoke(cmd) {
        asked.push(cmd);
        if (cmd === 'preview_token') return TOKEN;
        if (cmd === 'file_info') return { size: 20 };
        if (cmd === 'read_doc_raw') return '<h1>Hi</h1>';
        throw `${cmd}: not available in this build`;
      },
      async listen() {
        return () => {};
      },
    });
    const realFetch = globalThis.fetch;
    globalThis.fetch = (async () => ({ ok: false, status: 404 })) as unknown as typeof fetch;
    try {
      const host = document.createElement('div');
      document.body.append(host);
      await act(async () => createRoot(host).render(<FileViewer projectId="p" relPath="site/index.html" />));
      for (let i = 0; i < 5; i++) await act(async () => new Promise((r) => setTimeout(r, 0)));
      const frame = host.querySelector('iframe')!;
      expect(frame.getAttribute('src')).toMatch(new RegExp(`^halvo-preview://${TOKEN}/site/index.html\\?theme=(light|dark)$`));
      expect(frame.getAttribute('sandbox')).toBe('allow-scripts allow-same-origin');
      expect(frame.getAttribute('referrerpolicy')).toBe('no-referrer');
      await act(async () => host.querySelector<HTMLButtonElement>('[role="tab"]:nth-child(2)')!.click());
      // The file scheme could not serve it: the code comes from the raw read.
      expect(host.querySelector('pre')?.textContent).toBe('<h1>Hi</h1>');
      expect(asked).toContain('read_doc_raw');
    } finally {
      globalThis.fetch = realFetch;
    }
  });
});

describe('files kept in the cloud', () => {
  const viewer = async (size: number, row: { blob_sha256?: string | null; blob_uploaded?: boolean }) => {
    setTransport({
      kind: 'loopback',
      async invoke(cmd) {
        if (cmd === 'file_info') return { size };
        throw `${cmd}: not available in this build`;
      },
      async listen() {
        return () => {};
      },
    });
    const host = document.createElement('div');
    document.body.append(host);
    await act(async () => createRoot(host).render(<FileViewer projectId="p" relPath="big/video.bin" row={{ rel_path: 'big/video.bin', ...row }} />));
    for (let i = 0; i < 5; i++) await act(async () => new Promise((r) => setTimeout(r, 0)));
    return host;
  };

  it('says a file is still downloading while only its pointer is on disk, and marks one not uploaded yet', async () => {
    const pointer = await viewer(200, { blob_sha256: 'ab', blob_uploaded: true });
    expect(pointer.querySelector('.file-body')?.textContent).toBe('Downloading from the cloud…');
    document.body.innerHTML = '';
    const uploading = await viewer(5000, { blob_sha256: 'ab', blob_uploaded: false });
    expect(uploading.querySelector('.file-card')?.textContent).toContain('Syncing to the cloud');
    expect(uploading.querySelector('.file-footer')?.textContent).toBe('video.bin · 4.9 KB · syncing');
    expect(uploading.querySelector('.file-footer span')?.getAttribute('title')).toBe('Uploading this file to the cloud');
    document.body.innerHTML = '';
    const plain = await viewer(200, {});
    expect(plain.querySelector('.file-card h2')?.textContent).toBe('video.bin');
    expect(plain.querySelector('.file-footer')?.textContent).toBe('video.bin · 200 B');
  });
});
