// The tree items' further actions against the stand-in back end: archive by kind and back, delete
// closing what was open below it, new folders and their refused names.
import { beforeEach, describe, expect, it } from 'vitest';
import { answer, seed } from '../e2e/stub-backend.mjs';
import { changeDocType, createFolder, deleteItem, rescan, setAppearance, setArchived } from '../src/wiki/actions';
import { iconColor } from '../src/wiki/appearance';
import { WikiPrefs } from '../src/wiki/prefs';
import { WikiStore } from '../src/wiki/store';
import { type TreeNode, nodePath } from '../src/wiki/tree';

const flush = async () => {
  for (let i = 0; i < 10; i++) await new Promise((r) => setTimeout(r, 0));
};

async function general(over: Record<string, (a: Record<string, unknown>) => unknown> = {}) {
  const state = seed();
  const calls: [string, Record<string, unknown>][] = [];
  const invoke = async <T,>(cmd: string, a: Record<string, unknown> = {}): Promise<T> => {
    calls.push([cmd, a]);
    if (over[cmd]) return over[cmd](a) as T;
    return answer(state, cmd, a) as T;
  };
  const prefs = new WikiPrefs({ invoke, storage: null, setTimer: () => 0, dispatch: () => {} });
  const store = new WikiStore({ invoke, subscribe: () => () => {}, prefs, setTimer: () => 0, clearTimer: () => {} });
  await store.start();
  await flush();
  store.switchSpace('p-general');
  await flush();
  return { store, state, calls };
}

const find = (roots: TreeNode[], path: string): TreeNode | undefined => {
  for (const n of roots) {
    if (nodePath(n) === path) return n;
    if (n.type === 'folder') {
      const hit = find(n.children, path);
      if (hit) return hit;
    }
  }
  return undefined;
};

describe('tree item actions', () => {
  beforeEach(() => localStorage.clear());

  it('archive a document and a folder through their own commands and bring them back', async () => {
    const { store, calls } = await general();
    const doc = find(store.tree('p-general').roots, 'Handbook/Roadmap.md')!;
    await setArchived(store, 'p-general', doc, true);
    expect(find(store.tree('p-general').roots, 'Handbook/Roadmap.md')).toBeUndefined();
    expect(store.tree('p-general').archived.map(nodePath)).toEqual(['Handbook/Roadmap.md']);
    const folder = find(store.tree('p-general').roots, 'Notes')!;
    await setArchived(store, 'p-general', folder, true);
    expect(calls.filter(([c]) => c.includes('archived')).map(([c, a]) => [c, a.relPath ?? a.dirRel, a.archived])).toEqual([
      ['set_archived', 'Handbook/Roadmap.md', true],
      ['set_folder_archived', 'Notes', true],
    ]);
    expect(store.tree('p-general').archived.map(nodePath).sort()).toEqual(['Handbook/Roadmap.md', 'Notes']);
    await setArchived(store, 'p-general', doc, false);
    expect(find(store.tree('p-general').roots, 'Handbook/Roadmap.md')).toBeDefined();
  });

  it('delete a folder with the open document below it, which then shows the parent folder', async () => {
    const { store } = await general();
    await store.openDoc('Handbook/Welcome.md');
    const folder = find(store.tree('p-general').roots, 'Handbook')!;
    await deleteItem(store, 'p-general', folder);
    expect(store.get().open).toEqual({ kind: 'folder', path: '' });
    expect(store.get().data['p-general'].docs.map((d) => d.rel_path)).toEqual(['Notes/Weekly sync.md']);
  });

  it('show a failing delete as the action error and keep the item', async () => {
    const { store } = await general({ delete_doc: () => Promise.reject('the Space is read-only') });
    const doc = find(store.tree('p-general').roots, 'Handbook/Roadmap.md')!;
    await deleteItem(store, 'p-general', doc);
    expect(store.get().actionError).toBe('The Space is read-only.');
    expect(find(store.tree('p-general').roots, 'Handbook/Roadmap.md')).toBeDefined();
  });

  it('create a folder inside another and refuse names that are paths', async () => {
    const { store, calls } = await general();
    for (const name of ['', '  ', 'a/b', 'a\\b', '..']) await createFolder(store, 'p-general', 'Handbook', name);
    expect(calls.some(([c]) => c === 'create_folder')).toBe(false);
    await createFolder(store, 'p-general', 'Handbook', ' Guides ');
    expect(calls.filter(([c]) => c === 'create_folder').map(([, a]) => a.dirRel)).toEqual(['Handbook/Guides']);
    expect(find(store.tree('p-general').roots, 'Handbook/Guides')?.type).toBe('folder');
  });

  it('rescan a Space, then read it afresh; a failing rescan shows its error', async () => {
    const { store, calls, state } = await general({ reindex_wiki: () => 3 });
    state.docs['p-general'].push({ ...state.docs['p-general'][0], doc_id: '01NEW', rel_path: 'Found.md', title: 'Found' });
    await rescan(store, 'p-general');
    const i = calls.findIndex(([c]) => c === 'reindex_wiki');
    expect(calls[i][1]).toEqual({ projectId: 'p-general' });
    expect(calls.slice(i + 1).some(([c, a]) => c === 'list_docs' && a.projectId === 'p-general')).toBe(true);
    expect(store.get().data['p-general'].docs.some((d) => d.rel_path === 'Found.md')).toBe(true);
    const failing = await general({ reindex_wiki: () => Promise.reject('open the project repo') });
    await rescan(failing.store, 'p-general');
    expect(failing.store.get().actionError).toBe('Open the project repo.');
  });

  it('give a document an icon and a colour, drawn only from known colours', async () => {
    const { store, calls } = await general();
    const doc = find(store.tree('p-general').roots, 'Handbook/Roadmap.md')!;
    await setAppearance(store, 'p-general', doc, 'star', 'blue');
    expect(calls.filter(([c]) => c === 'set_doc_appearance').map(([, a]) => a)).toEqual([{ projectId: 'p-general', relPath: 'Handbook/Roadmap.md', icon: 'star', iconColor: 'blue' }]);
    const after = find(store.tree('p-general').roots, 'Handbook/Roadmap.md');
    expect(after?.type === 'doc' && [after.icon, after.iconColor]).toEqual(['star', 'blue']);
    expect([iconColor('blue'), iconColor('Teal'), iconColor('#abc'), iconColor('#a1b2c3'), iconColor('red;background:url(x)'), iconColor(null)]).toEqual([
      '#3b82f6',
      '#14b8a6',
      '#abc',
      '#a1b2c3',
      undefined,
      undefined,
    ]);
  });

  it('change the type of the open document and show it again', async () => {
    const { store, calls } = await general();
    await store.openDoc('Handbook/Roadmap.md');
    const reads = calls.filter(([c]) => c === 'read_doc').length;
    await changeDocType(store, 'p-general', 'Handbook/Roadmap.md', 'meeting');
    expect(calls.find(([c]) => c === 'change_doc_type')![1]).toEqual({ projectId: 'p-general', relPath: 'Handbook/Roadmap.md', typeSlug: 'meeting' });
    expect(calls.filter(([c]) => c === 'read_doc').length).toBe(reads + 1);
    expect(store.get().doc?.record?.type).toBe('meeting');
  });
});
