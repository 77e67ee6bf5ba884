import { beforeEach, describe, expect, it } from 'vitest';
import { answer, seed } from '../e2e/stub-backend.mjs';
import { pickBanner } from '../src/frame/Banners';
import { FocusReporter } from '../src/frame/focus';
import { matchShortcut } from '../src/frame/shortcuts';
import { Nav } from '../src/nav/nav';
import { windowKind } from '../src/pages/MainPage';
import { fnv1a, tabLabel } from '../src/doc/popout';
import { mergeProps, groupBacklinks } from '../src/doc/DocPage';
import { parseBlocks } from '../src/doc/Markdown';
import { WikiPrefs } from '../src/wiki/prefs';
import { WikiStore } from '../src/wiki/store';
import type { TreeNode } from '../src/wiki/tree';

const flush = async () => {
  for (let i = 0; i < 10; i++) await new Promise((r) => setTimeout(r, 0));
};

// A store over the stand-in back end's answers, with overrides per command.
function makeStore(over: Record<string, (a: Record<string, unknown>) => unknown> = {}) {
  const state = seed();
  const calls: [string, Record<string, unknown>][] = [];
  const invoke = async <T,>(cmd: string, a: Record<string, unknown> = {}): Promise<T> => {
    calls.push([cmd, a]);
    if (over[cmd]) return over[cmd](a) as T;
    return answer(state, cmd, a) as T;
  };
  const timers: (() => void)[] = [];
  const nav = new Nav();
  const prefs = new WikiPrefs({ invoke, storage: null, setTimer: () => 0, dispatch: () => {} });
  const store = new WikiStore({ invoke, subscribe: () => () => {}, nav, prefs, setTimer: (fn) => timers.push(fn), clearTimer: () => {} });
  return { store, state, calls, timers, nav };
}

const docNode = (relPath: string, docId = 'x'): TreeNode => ({
  type: 'doc',
  title: relPath,
  relPath,
  docId,
  valid: true,
  archived: false,
  synced: true,
  conflicted: false,
  icon: null,
  iconColor: null,
  updated: null,
  mtime: 0,
  collections: [],
  subdocs: [],
});

describe('Wiki store', () => {
  beforeEach(() => localStorage.clear());

  it('starts on the personal Space, then lists and loads every Space', async () => {
    const { store } = makeStore();
    await store.start();
    await flush();
    const s = store.get();
    expect(s.status).toBe('ready');
    expect(s.focused).toBe('p-personal');
    expect(s.spaces.map((x) => x.name)).toEqual(['Personal', 'Acme', 'Launch']);
    expect(Object.keys(s.loaded).sort()).toEqual(['p-general', 'p-launch', 'p-personal']);
  });

  it('shows a neutral state where the workspace commands are not built, and asks to sign in without an organisation', async () => {
    const a = makeStore({ ensure_wiki_context: () => Promise.reject('ensure_wiki_context: not available in this build') });
    await a.store.start();
    expect(a.store.get().status).toBe('unavailable');
    const b = makeStore({ list_organizations: () => [] });
    await b.store.start();
    expect(b.store.get().status).toBe('no-org');
  });

  it('follows a document that moved and falls back to its folder when it was deleted', async () => {
    const { store, state } = makeStore();
    await store.start();
    await flush();
    store.switchSpace('p-general');
    await flush();
    state.docs['p-general'][1].rel_path = 'Elsewhere/Roadmap.md';
    await store.openDoc('Handbook/Roadmap.md');
    await flush();
    expect(store.get().open).toEqual({ kind: 'doc', relPath: 'Elsewhere/Roadmap.md' });
    expect(store.get().doc?.record?.title).toBe('Roadmap');
    await store.openDoc('Handbook/Gone.md');
    expect(store.get().open).toEqual({ kind: 'folder', path: 'Handbook' });
  });

  it('moves a document into a folder, follows it, and undoes the move', async () => {
    const { store, state } = makeStore();
    await store.start();
    await flush();
    store.switchSpace('p-general');
    await store.openDoc('Handbook/Roadmap.md');
    await flush();
    await store.move('p-general', docNode('Handbook/Roadmap.md'), 'p-general', 'Notes');
    await flush();
    expect(state.docs['p-general'].map((d) => d.rel_path)).toContain('Notes/Roadmap.md');
    expect(store.get().open).toEqual({ kind: 'doc', relPath: 'Notes/Roadmap.md' });
    expect(store.get().toast?.target).toBe('Notes');
    store.get().toast!.undo();
    await flush();
    expect(state.docs['p-general'].map((d) => d.rel_path)).toContain('Handbook/Roadmap.md');
    expect(store.get().toast).toBeNull();
  });

  it('asks before a move across Spaces that breaks links, and the undo brings it back to its folder', async () => {
    const { store, state } = makeStore({ doc_move_precheck: () => ({ outgoing: 1, backlinks: 1 }) });
    await store.start();
    await flush();
    const moving = store.move('p-general', docNode('Handbook/Roadmap.md'), 'p-launch', 'launch');
    await flush();
    expect(store.get().pendingMove?.count).toBe(2);
    store.get().pendingMove!.resolve(true);
    await moving;
    await flush();
    expect(state.docs['p-launch'].map((d) => d.rel_path)).toContain('launch/Roadmap.md');
    store.get().toast!.undo();
    await flush();
    expect(state.docs['p-general'].map((d) => d.rel_path)).toContain('Handbook/Roadmap.md');
  });

  it('refuses to move a folder into itself and rekeys the open folders after a rename', async () => {
    const { store, calls } = makeStore();
    await store.start();
    await flush();
    const folder: TreeNode = { type: 'folder', name: 'Handbook', path: 'Handbook', icon: null, iconColor: null, children: [], mtime: 0 };
    await store.move('p-general', folder, 'p-general', 'Handbook/Inner');
    expect(calls.some(([c]) => c === 'rename_folder')).toBe(false);
    store.prefs.toggleWikiExpanded('p-general', 'Handbook');
    store.prefs.toggleWikiExpanded('p-general', 'Handbook/x');
    await store.rename('p-general', folder, 'Guide');
    expect(store.prefs.expandedSet('p-general')).toEqual(['Guide', 'Guide/x']);
    expect(calls.find(([c]) => c === 'rename_folder')?.[1]).toEqual({ projectId: 'p-general', fromDir: 'Handbook', toDir: 'Guide' });
  });

  it('opens a copied document link only for the project open in the Wiki', async () => {
    const { store } = makeStore({ ensure_wiki_context: () => ({ workspace_id: 'w', project_id: '0b8f6a52-1111-4222-8333-444455556666', project_name: 'P' }) });
    await store.start();
    await flush();
    const me = '0b8f6a52-1111-4222-8333-444455556666';
    expect(store.openDeepLink(`halvo://doc/00000000-0000-4000-8000-000000000000/01ARZ3NDEKTSV4RRFFQ69G5FAV`)).toBe('wiki.linkOtherProject');
    expect(store.openDeepLink(`halvo://doc/${me}/01ARZ3NDEKTSV4RRFFQ69G5FAV`)).toBe('wiki.linkMovedOrDeleted');
    expect(store.openDeepLink('halvo://doc/not-a-link')).toBeNull();
  });

  it('records Wiki locations for the history and applies them back', async () => {
    const { store, nav } = makeStore();
    await store.start();
    await flush();
    store.switchSpace('p-general');
    await store.openDoc('Handbook/Welcome.md');
    await store.openDoc('Handbook/Roadmap.md');
    nav.goBack();
    await flush();
    expect(store.get().open).toEqual({ kind: 'doc', relPath: 'Handbook/Welcome.md' });
    expect(nav.getRecents().map((r) => r.title)).toEqual(['Welcome', 'Roadmap']);
  });
});

describe('frame pieces', () => {
  it('sends the focus snapshot once per burst with the selection cut to 500 characters', () => {
    const sent: Record<string, unknown>[] = [];
    let fire: (() => void) | null = null;
    const f = new FocusReporter((s) => sent.push(s), (fn) => (fire = fn), () => {});
    f.update({ section: null });
    f.update({ selection: 'x'.repeat(600) });
    fire!();
    expect(sent).toHaveLength(1);
    expect((sent[0].selection as string).length).toBe(500);
    expect(sent[0].section).toBe('');
  });

  it('puts the session banner above the others', () => {
    expect(pickBanner({ sessionExpired: true, updateRequired: true, degraded: true })).toBe('session');
    expect(pickBanner({ sessionExpired: false, updateRequired: true, degraded: true })).toBe('update-required');
    expect(pickBanner({ sessionExpired: false, updateRequired: false, degraded: false })).toBeNull();
  });

  it('matches shortcuts, ignoring repeats and editable-only exclusions', () => {
    const k = (key: string, o: Partial<KeyboardEvent> = {}) => ({ key, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...o });
    expect(matchShortcut(k('k', { ctrlKey: true }), false, false)).toBe('openPalette');
    expect(matchShortcut(k('?', { shiftKey: true }), false, false)).toBe('openShortcuts');
    expect(matchShortcut(k('?', { shiftKey: true }), true, false)).toBeNull();
    expect(matchShortcut(k('ArrowLeft', { ctrlKey: true }), true, false)).toBeNull();
    expect(matchShortcut(k('[', { ctrlKey: true }), true, false)).toBe('navBack');
    expect(matchShortcut(k('\\', { ctrlKey: true, code: 'Backslash' } as never), false, false)).toBe('toggleSidebar');
    expect(matchShortcut(k('k', { ctrlKey: true, repeat: true }), false, false)).toBeNull();
    expect(matchShortcut(k('k', { metaKey: true }), false, true)).toBe('openPalette');
  });

  it('chooses the window from the query and labels tabs by all three parts', () => {
    expect(windowKind('?window=doc&project=p&path=a.md')).toEqual({ kind: 'doc', project: 'p', path: 'a.md' });
    expect(windowKind('?window=doc&project=p')).toEqual({ kind: 'main' });
    expect(fnv1a('')).toBe('811c9dc5');
    expect(fnv1a('a')).toBe('e40c292c');
    expect(tabLabel('file', 'h', 's', 'a')).not.toBe(tabLabel('file', 'h', 's2', 'a'));
  });

  it('merges type properties under the document own ones and groups backlinks', () => {
    const merged = mergeProps([{ name: 'Owner', type: 'string' }, { name: 'Mine', type: 'number' }], {
      slug: 'meeting',
      name: 'Meeting',
      props: [{ name: 'Date', type: 'date' }, { name: 'Owner', type: 'url' }],
    });
    expect(merged.map((m) => [m.def.name, m.def.type, m.fromType])).toEqual([
      ['Date', 'date', true],
      ['Owner', 'string', false],
      ['Mine', 'number', false],
    ]);
    const g = groupBacklinks([
      { src_doc_id: '1', rel_path: 'a.md', project_id: 's' },
      { src_doc_id: '2', rel_path: 'b.md', project_id: 's', prop_key: 'Related' },
    ]);
    expect([g.body.length, g.byProp[0][0]]).toEqual([1, 'Related']);
  });

  it('parses the body blocks of a document', () => {
    const kinds = parseBlocks('# T\n\ntext\nmore\n\n- a\n- [x] b\n\n```\ncode\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n> q\n\n---').map((b) => b.t);
    expect(kinds).toEqual(['h', 'p', 'list', 'code', 'table', 'quote', 'hr']);
  });
});

describe('Wiki store without the workspace start-up command', () => {
  beforeEach(() => localStorage.clear());
  it('lists the Spaces already recorded on this computer, and stays neutral without any', async () => {
    const missing = () => Promise.reject('x: not available in this build');
    const a = makeStore({
      ensure_wiki_context: missing,
      reconcile_spaces: missing,
      list_workspaces: () => [{ id: 'ws' }],
      list_projects: () => [
        { id: 'p-general', name: 'Acme', space_kind: 'general' },
        { id: 'p-personal', name: 'Me', space_kind: 'personal' },
      ],
    });
    await a.store.start();
    await flush();
    expect(a.store.get().status).toBe('ready');
    expect(a.store.get().focused).toBe('p-personal');
    expect(a.store.get().spaces.map((s) => s.name)).toEqual(['Personal', 'Acme']);
    const b = makeStore({ ensure_wiki_context: missing, list_workspaces: () => [] });
    await b.store.start();
    expect(b.store.get().status).toBe('unavailable');
  });

  it('reads the recorded Spaces where the workspace starts but the roster command is not built, and keeps the list when the roster fails', async () => {
    const a = makeStore({
      ensure_wiki_context: () => ({ workspace_id: 'ws', project_id: 'p-personal', project_name: 'Personal' }),
      reconcile_spaces: () => Promise.reject('reconcile_spaces: not available in this build'),
      list_projects: () => [
        { id: 'p-personal', name: 'Personal', space_kind: 'personal' },
        { id: 'p-acme', name: 'Acme', space_kind: null },
      ],
    });
    await a.store.start();
    await flush();
    expect(a.store.get().spaces.map((s) => [s.name, s.kind])).toEqual([
      ['Personal', 'personal'],
      ['Acme', 'project'],
    ]);
    const b = makeStore({ reconcile_spaces: () => Promise.reject('the cloud is unreachable') });
    await b.store.start();
    await flush();
    expect(b.store.get().spaces.map((s) => s.name)).toEqual(['Personal']);
    expect(b.calls.some(([c]) => c === 'list_projects')).toBe(false);
  });

  it('without a session for the Personal Space, lists the recorded Spaces, or says to sign in when there are none', async () => {
    const noSession = () => Promise.reject('sign in to open your Personal space');
    const a = makeStore({
      ensure_wiki_context: noSession,
      reconcile_spaces: () => Promise.reject('reconcile_spaces: not available in this build'),
      list_workspaces: () => [{ id: 'ws' }],
      list_projects: () => [{ id: 'p-acme', name: 'Acme', space_kind: null }],
    });
    await a.store.start();
    await flush();
    expect(a.store.get().status).toBe('ready');
    expect(a.store.get().spaces.map((s) => s.name)).toEqual(['Acme']);
    const b = makeStore({ ensure_wiki_context: noSession, list_workspaces: () => [] });
    await b.store.start();
    expect(b.store.get().status).toBe('error');
    expect(b.store.get().error).toBe('Sign in to open your Personal space.');
  });
});
