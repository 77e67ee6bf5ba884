// The frame's notices from back-end events: an app's external action asked for one at a time (a
// second request is refused at once, closing counts as cancel), the restored-Skill notice and the
// server's notices.
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { addKept, appName, argLines, ConfirmAction, ServerNotice, SkillHealed, TwoVersions } from '../src/frame/Notices';
import { setTransport } from '../src/lib/bridge';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function fakeBackend() {
  const handlers = new Map<string, (p: unknown) => void>();
  const calls: [string, Record<string, unknown>][] = [];
  setTransport({
    kind: 'loopback',
    async invoke(cmd, args) {
      calls.push([cmd, args]);
      return null;
    },
    async listen(event, handler) {
      handlers.set(event, handler);
      return () => handlers.delete(event);
    },
  });
  const emit = async (event: string, payload: unknown) => act(async () => handlers.get(event)?.(payload));
  return { calls, emit };
}

async function mount(el: React.ReactElement) {
  const host = document.createElement('div');
  document.body.append(host);
  await act(async () => createRoot(host).render(el));
  for (let i = 0; i < 3; i++) await act(async () => new Promise((r) => setTimeout(r, 0)));
  return host;
}

afterEach(() => {
  document.body.innerHTML = '';
  setTransport(null);
  vi.useRealTimers();
});

describe('the external action confirmation', () => {
  it('names the app after its page and lists the arguments', () => {
    expect([appName('.agents/desk/index.html'), appName('home/apps/sales-board/index.html'), appName('x/report.html'), appName('')]).toEqual([
      'Desk',
      'Sales Board',
      'report.html',
      'page',
    ]);
    expect(argLines({ to: 'a@b.test', count: 2, tags: ['x'] })).toEqual(['to: a@b.test', 'count: 2', 'tags: ["x"]']);
  });

  it('asks once, refuses a second request at once and answers the first', async () => {
    const { calls, emit } = fakeBackend();
    const host = await mount(<ConfirmAction />);
    await emit('artifact://confirm', { requestId: 'r1', tool: 'send_email', args: { to: 'a@b.test' }, page: 'p/apps/mail-helper/index.html' });
    expect(host.querySelector('h2')?.textContent).toBe('Confirm external action');
    expect(host.querySelector('p')?.innerHTML).toBe('Mail Helper wants to run <b>send_email</b> on your connected account.');
    await emit('artifact://confirm', { requestId: 'r2', tool: 'delete_all', args: {} });
    expect(calls).toEqual([['artifact_confirm_result', { requestId: 'r2', ok: false }]]);
    await act(async () => [...host.querySelectorAll('button')].find((b) => b.textContent === 'Run action')!.click());
    expect(calls[1]).toEqual(['artifact_confirm_result', { requestId: 'r1', ok: true }]);
    expect(host.querySelector('.confirm-action')).toBeNull();
    await emit('artifact://confirm', { requestId: 'r3', tool: '<i>x</i>' });
    expect(host.querySelector('p')?.innerHTML).toBe('This will run <b>&lt;i&gt;x&lt;/i&gt;</b> on your connected account.');
    await act(async () => host.querySelector<HTMLElement>('.overlay')!.click());
    expect(calls[2]).toEqual(['artifact_confirm_result', { requestId: 'r3', ok: false }]);
  });
});

describe('the restored-Skill notice', () => {
  it('names the one Skill and goes after 12 seconds', async () => {
    const { emit } = fakeBackend();
    const host = await mount(<SkillHealed />);
    vi.useFakeTimers();
    await emit('skills://healed', { savedAs: ['mine'], restored: ['Weekly report'] });
    expect(host.querySelector('strong')?.textContent).toBe('You can\'t change “Weekly report” in the workspace.');
    await act(async () => vi.advanceTimersByTime(11_999));
    expect(host.querySelector('.skill-healed')).not.toBeNull();
    await act(async () => vi.advanceTimersByTime(1));
    expect(host.querySelector('.skill-healed')).toBeNull();
  });
});

describe('the server notices', () => {
  it('shows the first notice not shown yet, records it shown, and acknowledges it with "Got it"', async () => {
    const calls: [string, Record<string, unknown>][] = [];
    const notices = [
      { id: 'n1', severity: 'warn', title: 'Seen', body: '', actionLabel: null, actionUrl: null, startsAt: '', endsAt: '', shownAt: '2026-12-01T00:00:00Z' },
      { id: 'n2', severity: 'info', title: 'Maintenance tonight', body: 'Sync pauses at 22:00.', actionLabel: 'Details', actionUrl: 'javascript:alert(1)', startsAt: '', endsAt: '', shownAt: null },
    ];
    setTransport({
      kind: 'loopback',
      async invoke(cmd, args) {
        calls.push([cmd, args]);
        return cmd === 'notices_pending' ? notices : null;
      },
      async listen() {
        return () => {};
      },
    });
    const host = await mount(<ServerNotice />);
    expect(host.querySelector('strong')?.textContent).toBe('Maintenance tonight');
    // An action address that is not a web address is not offered.
    expect([...host.querySelectorAll('button')].map((b) => b.textContent)).toEqual(['Got it']);
    await act(async () => host.querySelector<HTMLButtonElement>('button')!.click());
    expect(calls.filter(([c]) => c !== 'notices_pending')).toEqual([
      ['notice_shown', { id: 'n2' }],
      ['notice_acked', { id: 'n2' }],
    ]);
    expect(host.querySelector('.server-notice')).toBeNull();
  });
});

describe('the versions kept side by side', () => {
  it('group by project, leave out what this window settled and never repeat an entry', () => {
    const done = new Set(['p1\nold.md']);
    let g = addKept([], { projectId: 'p1', projectName: 'Acme', docs: [{ relPath: 'a.md', copyRelPath: 'a (copy).md' }, { relPath: 'old.md', copyRelPath: null }] }, done);
    g = addKept(g, { projectId: 'p2', projectName: 'Beta', docs: [{ relPath: 'b.md', copyRelPath: null }] }, done);
    g = addKept(g, { projectId: 'p1', projectName: 'Acme', docs: [{ relPath: 'a.md', copyRelPath: 'a (copy).md' }, { relPath: 'c.md', copyRelPath: null }] }, done);
    expect(g.map((x) => [x.projectId, x.docs.map((d) => d.relPath)])).toEqual([
      ['p1', ['a.md', 'c.md']],
      ['p2', ['b.md']],
    ]);
    expect(addKept(g, { projectId: 'p3', docs: 'nope' }, done)).toBe(g);
  });

  it('keeps mine with a sync, puts one off, and then shows the next project', async () => {
    const { calls, emit } = fakeBackend();
    const reviewed: string[] = [];
    const host = await mount(<TwoVersions onReview={(p, r) => reviewed.push(`${p}:${r}`)} />);
    await emit('sync://two-versions', { projectId: 'p1', projectName: 'Acme', docs: [{ relPath: 'a.md', copyRelPath: 'a (copy).md' }, { relPath: 'b.md', copyRelPath: null }] });
    await emit('sync://two-versions', { projectId: 'p2', projectName: 'Beta', docs: [{ relPath: 'z.md', copyRelPath: null }] });
    expect(host.querySelector('h2')?.textContent).toBe('Two versions of 2 docs were kept in Acme');
    expect([...host.querySelectorAll('.kept-item .muted')].map((e) => e.textContent)).toEqual(['The other version is at a (copy).md.', 'A teammate deleted this doc. Your version stays.']);
    const button = (text: string) => [...host.querySelectorAll<HTMLButtonElement>('.kept-item button')].find((b) => b.textContent === text)!;
    await act(async () => button('Keep mine').click());
    for (let i = 0; i < 3; i++) await act(async () => new Promise((r) => setTimeout(r, 0)));
    expect(calls).toEqual([
      ['resolve_conflict', { projectId: 'p1', relPath: 'a.md', resolution: 'keep_mine' }],
      ['sync_now', { projectId: 'p1' }],
    ]);
    expect(host.querySelector('h2')?.textContent).toBe('Two versions of a doc were kept in Acme');
    await act(async () => button('Later').click());
    expect(host.querySelector('h2')?.textContent).toBe('Two versions of a doc were kept in Beta');
    // What was put off in this window does not come back.
    await emit('sync://two-versions', { projectId: 'p1', projectName: 'Acme', docs: [{ relPath: 'b.md', copyRelPath: null }] });
    await act(async () => button('Review').click());
    expect(reviewed).toEqual(['p2:z.md']);
    expect(host.querySelector('.two-versions')).toBeNull();
  });
});
