// The folder view's Archived tab: archived items are listed there and come back with "Unarchive".
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it } from 'vitest';
import { answer, seed } from '../e2e/stub-backend.mjs';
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

describe('the Archived tab', () => {
  it('lists an archived document and brings it back to the tree', async () => {
    const state = seed();
    state.docs['p-general'].find((d) => d.rel_path === 'Handbook/Roadmap.md')!.archived = true;
    const calls: [string, Record<string, unknown>][] = [];
    const invoke = async <T,>(cmd: string, a: Record<string, unknown> = {}): Promise<T> => {
      calls.push([cmd, a]);
      return answer(state, cmd, a) as T;
    };
    const prefs = new WikiPrefs({ invoke, storage: null, setTimer: () => 0, dispatch: () => {} });
    const wiki = new WikiStore({ invoke, subscribe: () => () => {}, prefs, setTimer: () => 0, clearTimer: () => {} });
    await wiki.start();
    await flush();
    wiki.switchSpace('p-general');
    await flush();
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
