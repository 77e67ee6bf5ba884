// The palette's "Sync now": offered only while the focused Space syncs, and it asks that Space.
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it } from 'vitest';
import { answer, seed } from '../e2e/stub-backend.mjs';
import { Palette } from '../src/palette/Palette';
import { WikiPrefs } from '../src/wiki/prefs';
import { WikiStore } from '../src/wiki/store';
import { SpaceSync } from '../src/wiki/sync';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
const flush = async () => {
  for (let i = 0; i < 10; i++) await act(async () => new Promise((r) => setTimeout(r, 0)));
};

afterEach(() => {
  document.body.innerHTML = '';
  localStorage.clear();
});

describe('the palette', () => {
  it('offers "Sync now" only for a focused Space that syncs', async () => {
    const state = seed();
    const calls: [string, Record<string, unknown>][] = [];
    const invoke = async <T,>(cmd: string, a: Record<string, unknown> = {}): Promise<T> => {
      calls.push([cmd, a]);
      if (cmd === 'sync_status') return { enabled: a.projectId === 'p-general', state: 'idle', conflicts: 0, both_kept: 0 } as T;
      if (cmd === 'sync_now') return null as T;
      return answer(state, cmd, a) as T;
    };
    const prefs = new WikiPrefs({ invoke, storage: null, setTimer: () => 0, dispatch: () => {} });
    const wiki = new WikiStore({ invoke, subscribe: () => () => {}, prefs, setTimer: () => 0, clearTimer: () => {} });
    const sync = new SpaceSync(wiki, (() => () => {}) as unknown as ConstructorParameters<typeof SpaceSync>[1]);
    sync.start();
    await wiki.start();
    await flush();
    const host = document.createElement('div');
    document.body.append(host);
    const root = createRoot(host);
    const show = async () => {
      await act(async () => root.render(<Palette store={wiki} sync={sync} section="wiki" onClose={() => {}} />));
      await flush();
      return host.querySelector<HTMLElement>('[data-entry="sync-now"]');
    };
    expect(await show()).toBeNull();
    await act(async () => wiki.switchSpace('p-general'));
    await flush();
    const entry = await show();
    expect(entry?.textContent).toContain('Sync now');
    const before = calls.filter(([c]) => c === 'sync_now').length;
    await act(async () => entry!.click());
    expect(calls.filter(([c]) => c === 'sync_now').length).toBe(before + 1);
    expect(calls.filter(([c]) => c === 'sync_now').pop()![1]).toEqual({ projectId: 'p-general' });
  });
});
