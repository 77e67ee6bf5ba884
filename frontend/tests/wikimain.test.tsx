// The Wiki main area: the Archived tab brings archived items back with "Unarchive", a document
// page sets its full width (put back when the write fails), Explore keeps its lens, and recently
// deleted documents are restored.
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it } from 'vitest';
import { answer, seed } from '../e2e/stub-backend.mjs';
import { RecentlyDeleted } from '../src/wiki/RecentlyDeleted';
import { WikiMain } from '../src/wiki/WikiMain';
import { WikiPrefs } from '../src/wiki/prefs';
import { WikiStore } from '../src/wiki/store';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
const flush = async () => {
  for (let i = 0; i < 10; i++) await act(async () => new Promise((r) => setTimeout(r, 0)));
};

afterEach(() => {
  document.body.innerHTML = '';
  localStorage.clear();
});

type Invoke = <T>(cmd: string, a?: Record<string, unknown>) => Promise<T>;

// A store over `invoke`, started; with the General Space in view unless `general` is false.
async function startedStore(invoke: Invoke, general = true): Promise<WikiStore> {
  const prefs = new WikiPrefs({ invoke, storage: null, setTimer: () => 0, dispatch: () => {} });
  const wiki = new WikiStore({ invoke, subscribe: () => () => {}, prefs, setTimer: () => 0, clearTimer: () => {} });
  await wiki.start();
  await flush();
  if (general) {
    wiki.switchSpace('p-general');
    await flush();
  }
  return wiki;
}

describe('the Archived tab', () => {
  it('lists an archived document and brings it back to the tree', async () => {
    const state = seed();
    state.docs['p-general'].find((d) => d.rel_path === 'Handbook/Roadmap.md')!.archived = true;
    const calls: [string, Record<string, unknown>][] = [];
    const invoke = async <T,>(cmd: string, a: Record<string, unknown> = {}): Promise<T> => {
      calls.push([cmd, a]);
      return answer(state, cmd, a) as T;
    };
    const wiki = await startedStore(invoke);
    wiki.setTab('archive');
    const host = document.createElement('div');
    document.body.append(host);
    await act(async () => createRoot(host).render(<WikiMain store={wiki} />));
    await flush();
    expect([...host.querySelectorAll('.card-wrap .card-name')].map((e) => e.textContent)).toEqual(['Roadmap']);
    await act(async () => host.querySelector<HTMLButtonElement>('.unarchive')!.click());
    await flush();
    expect(calls.filter(([c]) => c === 'set_archived')).toEqual([['set_archived', { projectId: 'p-general', relPath: 'Handbook/Roadmap.md', archived: false }]]);
    expect(host.querySelector('.card-wrap')).toBeNull();
    expect(host.textContent).toContain('Nothing is archived.');
  });
});

describe('a document full width', () => {
  it('is set on the document and put back when the write fails', async () => {
    const state = seed();
    const calls: [string, Record<string, unknown>][] = [];
    let fail = false;
    const invoke = async <T,>(cmd: string, a: Record<string, unknown> = {}): Promise<T> => {
      calls.push([cmd, a]);
      if (cmd === 'set_full_width') {
        if (fail) throw 'the Space is read-only';
        return null as T;
      }
      return answer(state, cmd, a) as T;
    };
    const wiki = await startedStore(invoke);
    await wiki.openDoc('Handbook/Roadmap.md');
    const host = document.createElement('div');
    document.body.append(host);
    await act(async () => createRoot(host).render(<WikiMain store={wiki} />));
    await flush();
    const toggle = async () => {
      await act(async () => host.querySelector<HTMLButtonElement>('.doc-header .icon-btn')!.click());
      await act(async () => host.querySelector<HTMLButtonElement>('[role="menuitemcheckbox"]')!.click());
      await flush();
    };
    await toggle();
    expect(calls.filter(([c]) => c === 'set_full_width').pop()![1]).toEqual({ projectId: 'p-general', itemKey: 'doc:01ROADMAP0000000000000000', fullWidth: true });
    expect(host.querySelector('.doc-page')?.classList.contains('full-width')).toBe(true);
    fail = true;
    await toggle();
    expect(host.querySelector('.doc-page')?.classList.contains('full-width')).toBe(false);
    expect(wiki.get().actionError).toBe('The Space is read-only.');
  });
});

describe('Explore over several Spaces', () => {
  it('keeps the lens, lists the favourites of every Space, and opens the personal Space from its lens', async () => {
    const state = seed();
    const invoke = async <T,>(cmd: string, a: Record<string, unknown> = {}): Promise<T> => answer(state, cmd, a) as T;
    const wiki = await startedStore(invoke, false);
    wiki.openHome();
    const host = document.createElement('div');
    document.body.append(host);
    await act(async () => createRoot(host).render(<WikiMain store={wiki} />));
    await flush();
    const lens = (name: string) => [...host.querySelectorAll<HTMLButtonElement>('.lens-bar button')].find((b) => b.textContent === name)!;
    expect(host.querySelector('.folder-title')?.textContent).toBe('Acme');
    await act(async () => lens('Favorites').click());
    expect(localStorage.getItem('wiki:exploreLens')).toBe('favorites');
    expect(host.textContent).toContain('Add documents and folders to your favorites from their menu.');
    const launch = wiki.tree('p-launch').roots;
    await act(async () => wiki.toggleBookmark('p-launch', launch[0]));
    await flush();
    expect([...host.querySelectorAll('.card-item')].map((c) => c.textContent)).toEqual(['launchLaunch']);
    await act(async () => lens('Personal').click());
    await flush();
    expect(wiki.get().focused).toBe('p-personal');
    expect(wiki.get().open).toEqual({ kind: 'folder', path: '' });
  });
});

describe('Recently deleted', () => {
  it('lists the deleted documents, restores one where it was and opens it, and says when there are none', async () => {
    const state = seed();
    const calls: [string, Record<string, unknown>][] = [];
    let deleted = [{ rel_path: 'Notes/Old plan.md', title: null, doc_id: '01OLD', deleted_at: 1_765_000_000, restore_sha: 'a'.repeat(40) }];
    const invoke = async <T,>(cmd: string, a: Record<string, unknown> = {}): Promise<T> => {
      calls.push([cmd, a]);
      if (cmd === 'list_deleted_docs') return deleted as T;
      if (cmd === 'file_restore') {
        state.docs['p-general'].push({ doc_id: '01OLD', rel_path: 'Notes/Old plan.md', title: 'Old plan', body: 'Back again.' });
        deleted = [];
        return null as T;
      }
      return answer(state, cmd, a) as T;
    };
    const wiki = await startedStore(invoke);
    const host = document.createElement('div');
    document.body.append(host);
    const root = createRoot(host);
    let open = true;
    const show = () => act(async () => root.render(open ? <RecentlyDeleted store={wiki} spaceId="p-general" onClose={() => (open = false)} /> : <></>));
    await show();
    await flush();
    expect(host.querySelector('h2')?.textContent).toBe('Recently deleted');
    expect(host.querySelector('.kept-item strong')?.textContent).toBe('Old plan');
    expect(host.querySelector('.kept-item .block')?.textContent).toMatch(/^Notes\/Old plan\.md · deleted /);
    await act(async () => [...host.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === 'Restore')!.click());
    await flush();
    expect(calls.find(([c]) => c === 'file_restore')![1]).toEqual({ projectId: 'p-general', relPath: 'Notes/Old plan.md', sha: 'a'.repeat(40) });
    expect(open).toBe(false);
    expect(wiki.get().open).toEqual({ kind: 'doc', relPath: 'Notes/Old plan.md' });
    await show();
    open = true;
    await show();
    await flush();
    expect(host.querySelector('.empty-state')?.textContent).toBe('No deleted docs.');
  });
});
