// The focused Space's sync status: read on focus with a sync asked for where sync is on, followed
// through "sync-state" of that Space only, the conflicted paths and the sidebar's line.
import { beforeEach, describe, expect, it } from 'vitest';
import { answer, seed } from '../e2e/stub-backend.mjs';
import { translate } from '../src/lib/i18n';
import { WikiPrefs } from '../src/wiki/prefs';
import { WikiStore } from '../src/wiki/store';
import { SpaceSync, syncNotice } from '../src/wiki/sync';

const flush = async () => {
  for (let i = 0; i < 10; i++) await new Promise((r) => setTimeout(r, 0));
};

async function setup(status: Record<string, Record<string, unknown>>) {
  const state = seed();
  const calls: [string, Record<string, unknown>][] = [];
  const invoke = async <T,>(cmd: string, a: Record<string, unknown> = {}): Promise<T> => {
    calls.push([cmd, a]);
    if (cmd === 'sync_status') return (status[a.projectId as string] ?? { enabled: false, state: 'off', conflicts: 0, both_kept: 0 }) as T;
    if (cmd === 'sync_now') return null as T;
    if (cmd === 'list_conflicts') return [{ rel_path: 'Handbook/Welcome.md' }] as T;
    return answer(state, cmd, a) as T;
  };
  const handlers: ((p: unknown) => void)[] = [];
  const subscribe = ((event: string, fn: (p: unknown) => void) => {
    if (event === 'sync-state') handlers.push(fn);
    return () => {};
  }) as unknown as ConstructorParameters<typeof SpaceSync>[1];
  const prefs = new WikiPrefs({ invoke, storage: null, setTimer: () => 0, dispatch: () => {} });
  const wiki = new WikiStore({ invoke, subscribe: () => () => {}, prefs, setTimer: () => 0, clearTimer: () => {} });
  const sync = new SpaceSync(wiki, subscribe);
  sync.start();
  await wiki.start();
  await flush();
  const emit = (p: unknown) => handlers.forEach((h) => h(p));
  return { wiki, sync, calls, emit };
}

describe('Space sync status', () => {
  beforeEach(() => localStorage.clear());

  it('asks for a sync when the focused Space has sync on, and follows only that Space', async () => {
    const { wiki, sync, calls, emit } = await setup({ 'p-general': { enabled: true, state: 'idle', conflicts: 0, both_kept: 0 } });
    expect(calls.some(([c]) => c === 'sync_now')).toBe(false);
    wiki.switchSpace('p-general');
    await flush();
    expect(calls.filter(([c]) => c === 'sync_now').map(([, a]) => a.projectId)).toEqual(['p-general']);
    emit({ project_id: 'p-launch', state: 'conflicts', conflicts: 3, both_kept: 0 });
    expect(sync.get().status?.state).toBe('idle');
    const before = calls.filter(([c]) => c === 'list_docs').length;
    emit({ project_id: 'p-general', state: 'conflicts', conflicts: 2, both_kept: 0 });
    await flush();
    expect(sync.get().conflicted).toEqual(['Handbook/Welcome.md']);
    expect(calls.filter(([c]) => c === 'list_docs').length).toBe(before + 1);
    const n = syncNotice(sync.get().status)!;
    expect(translate('en', n.key, { count: n.count })).toBe('Sync paused. 2 conflicts need your review.');
    emit({ project_id: 'p-general', state: 'synced', conflicts: 0, both_kept: 0 });
    expect(sync.get().conflicted).toEqual([]);
    expect(syncNotice(sync.get().status)).toBeNull();
  });

  it('words kept versions apart from conflicts', () => {
    const line = (conflicts: number, both_kept: number) => {
      const n = syncNotice({ enabled: true, state: 'conflicts', conflicts, bothKept: both_kept });
      return n && translate('en', n.key, { count: n.count });
    };
    expect(line(1, 0)).toBe('Sync paused. 1 conflict needs your review.');
    expect(line(0, 1)).toBe('Two versions of 1 doc were kept. Syncing continues.');
    expect(line(0, 4)).toBe('Two versions of 4 docs were kept. Syncing continues.');
    expect(line(0, 0)).toBeNull();
    expect(syncNotice({ enabled: true, state: 'synced', conflicts: 2, bothKept: 0 })).toBeNull();
  });
});
