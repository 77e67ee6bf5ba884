// The focused Space's sync status in the Wiki: read when the Space gets focus (asking for a sync at
// once where sync is on), followed through "sync-state", with the conflicted paths and the line the
// sidebar shows for conflicts and kept versions.
import { subscribe as bridgeSubscribe } from '../lib/bridge';
import { Store } from '../lib/store';
import type { WikiStore } from './store';

export interface SyncSnapshot {
  enabled: boolean;
  state: string | null;
  conflicts: number;
  bothKept: number;
}

export interface SyncState {
  space: string | null;
  status: SyncSnapshot | null;
  conflicted: string[];
}

type Subscribe = typeof bridgeSubscribe;

// The sidebar's line for a status, as an i18n key and its count; none when nothing waits.
export function syncNotice(s: SyncSnapshot | null): { key: string; count: number } | null {
  if (!s || s.state !== 'conflicts') return null;
  if (s.conflicts > 0) return { key: 'wiki.sync.conflicts', count: s.conflicts };
  if (s.bothKept > 0) return { key: 'wiki.sync.bothKept', count: s.bothKept };
  return null;
}

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
function snapshot(raw: unknown, enabled?: boolean): SyncSnapshot | null {
  if (!raw || typeof raw !== 'object') return null;
  const r = raw as Record<string, unknown>;
  return { enabled: enabled ?? r.enabled === true, state: typeof r.state === 'string' ? r.state : null, conflicts: num(r.conflicts), bothKept: num(r.both_kept) };
}

export class SpaceSync extends Store<SyncState> {
  private unsubs: (() => void)[] = [];
  private seq = 0;

  constructor(
    private readonly wiki: WikiStore,
    private readonly listen: Subscribe = bridgeSubscribe,
  ) {
    super({ space: null, status: null, conflicted: [] });
  }

  start(): void {
    if (this.unsubs.length) return;
    this.unsubs.push(
      this.wiki.subscribe(() => {
        const focused = this.wiki.get().focused;
        if (focused !== this.state.space) void this.follow(focused);
      }),
      this.listen<Record<string, unknown>>('sync-state', (p) => {
        if (!p || p.project_id !== this.state.space) return;
        this.apply(snapshot(p, this.state.status?.enabled ?? true));
      }),
    );
    void this.follow(this.wiki.get().focused);
  }

  stop(): void {
    this.unsubs.forEach((u) => u());
    this.unsubs = [];
  }

  private async follow(space: string | null): Promise<void> {
    const my = ++this.seq;
    this.set({ space, status: null, conflicted: [] });
    if (!space) return;
    const raw = await this.wiki.call('sync_status', { projectId: space }).catch(() => null);
    if (my !== this.seq) return;
    const status = snapshot(raw);
    this.apply(status);
    if (status?.enabled) this.wiki.call('sync_now', { projectId: space }).catch(() => {});
  }

  private apply(status: SyncSnapshot | null): void {
    const space = this.state.space;
    this.set({ status });
    if (!space || !status) return;
    if (status.conflicts > 0 || status.bothKept > 0) void this.loadConflicts(space);
    else if (this.state.conflicted.length) this.set({ conflicted: [] });
    if (status.state === 'synced' || status.state === 'conflicts') void this.wiki.loadSpace(space, ['docs', 'files']);
  }

  private async loadConflicts(space: string): Promise<void> {
    const rows = await this.wiki.call<unknown[]>('list_conflicts', { projectId: space }).catch(() => null);
    if (space !== this.state.space || !Array.isArray(rows)) return;
    const paths = rows
      .map((r) => (typeof r === 'string' ? r : r && typeof r === 'object' ? ((r as Record<string, unknown>).rel_path ?? (r as Record<string, unknown>).path) : null))
      .filter((p): p is string => typeof p === 'string');
    this.set({ conflicted: paths });
  }
}
