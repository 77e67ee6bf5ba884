// The Wiki preferences of this window: a local copy in browser storage that the views read at once,
// merged with the cloud copy loaded once per window (and after each session restore), seeded to
// the cloud where it lacks them, and every later change sent at once with failures ignored.
import { getItem, setItem, type StorageLike } from '../lib/storage';
import { GROUP_KEY, SORT_MODES, type SortMode } from './tree';

export type DriveLayout = 'grid' | 'list';
const LAYOUTS: readonly DriveLayout[] = ['grid', 'list'];
export const RECENT_MAX = 30;
const SEED_EXPANDED_MAX = 200;
const RETRY_MS = [5_000, 15_000, 45_000];

export interface RecentDoc {
  spaceId: string;
  relPath: string;
}

export interface PrefsDeps {
  invoke: (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;
  storage?: StorageLike | null;
  setTimer?: (fn: () => void, ms: number) => unknown;
  dispatch?: (name: string, detail: unknown) => void;
}

const validSort = (v: unknown): SortMode | undefined => (SORT_MODES.includes(v as SortMode) ? (v as SortMode) : undefined);
const validLayout = (v: unknown): DriveLayout | undefined => (LAYOUTS.includes(v as DriveLayout) ? (v as DriveLayout) : undefined);

// The recent rule: the new entry first, no two equal entries, at most 30.
export function addRecentDoc(list: readonly RecentDoc[], e: RecentDoc): RecentDoc[] {
  return [e, ...list.filter((r) => r.spaceId !== e.spaceId || r.relPath !== e.relPath)].slice(0, RECENT_MAX);
}

// The rekey rule of a folder rename; null when nothing changes.
export function rekeyPaths(paths: readonly string[], from: string, to: string): string[] | null {
  if (!from || !to || from === to || to.startsWith(`${from}/`)) return null;
  let changed = false;
  const out = paths.map((p) => {
    if (p === from || p.startsWith(`${from}/`)) {
      changed = true;
      return to + p.slice(from.length);
    }
    return p;
  });
  return changed ? [...new Set(out)] : null;
}

export class WikiPrefs {
  private readonly view = new Map<string, { sortMode: SortMode; driveLayout: DriveLayout }>();
  private readonly expanded = new Map<string, string[]>();
  private recent: RecentDoc[];
  private spaces: Record<string, boolean>;
  private readonly changedView = new Set<string>();
  private readonly changedExpanded = new Set<string>();
  private readonly changedSpaces = new Set<string>();
  private readonly cloudView = new Set<string>();
  private readonly cloudExpanded = new Set<string>();
  private pushedRecent: RecentDoc[] = [];
  private loaded = false;
  private cloudHasRecent = false;
  private started = false;
  private attempt = 0;
  private loadGen = 0;
  private version = 0;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly deps: PrefsDeps) {
    this.recent = this.readRecent();
    this.spaces = this.readSpaces();
  }

  private get store() {
    return this.deps.storage === undefined ? undefined : this.deps.storage;
  }
  private get(key: string) {
    return this.store === undefined ? getItem(key) : getItem(key, this.store);
  }
  private set(key: string, value: string) {
    if (this.store === undefined) setItem(key, value);
    else setItem(key, value, this.store);
  }
  private send(cmd: string, args: Record<string, unknown> = {}) {
    try {
      this.deps.invoke(cmd, args).catch(() => {});
    } catch {
      /* ignored */
    }
  }
  private notify() {
    this.version += 1;
    for (const fn of [...this.listeners]) fn();
  }

  getVersion = () => this.version;

  // The first subscriber starts the first load.
  subscribe = (fn: () => void): (() => void) => {
    this.listeners.add(fn);
    if (!this.started) {
      this.started = true;
      void this.loadWikiPrefs();
    }
    return () => this.listeners.delete(fn);
  };

  // A session restore starts a new load with its attempts counted from zero.
  sessionRestored(): void {
    this.attempt = 0;
    void this.loadWikiPrefs();
  }

  async loadWikiPrefs(): Promise<void> {
    const gen = ++this.loadGen;
    let record: unknown;
    try {
      record = await this.deps.invoke('wiki_prefs_load', {});
    } catch {
      if (gen !== this.loadGen) return;
      const wait = RETRY_MS[this.attempt];
      this.attempt += 1;
      if (wait !== undefined) (this.deps.setTimer ?? setTimeout)(() => gen === this.loadGen && void this.loadWikiPrefs(), wait);
      return;
    }
    if (gen !== this.loadGen) return;
    this.apply(record && typeof record === 'object' ? (record as Record<string, unknown>) : {});
  }

  private apply(rec: Record<string, unknown>): void {
    const obj = (v: unknown) => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {});
    for (const [space, v] of Object.entries(obj(rec.view))) {
      this.cloudView.add(space);
      if (this.changedView.has(space)) continue;
      const have = this.view.get(space);
      const sortMode = validSort(obj(v).sortMode) ?? have?.sortMode ?? 'name-asc';
      const driveLayout = validLayout(obj(v).driveLayout) ?? have?.driveLayout ?? 'grid';
      this.view.set(space, { sortMode, driveLayout });
      this.set(`wiki:sortMode:${space}`, sortMode);
      this.set(`wiki:driveLayout:${space}`, driveLayout);
    }
    for (const [space, v] of Object.entries(obj(rec.expanded))) {
      this.cloudExpanded.add(space);
      if (this.changedExpanded.has(space)) continue;
      const paths = Array.isArray(v) ? v.filter((p): p is string => typeof p === 'string') : [];
      this.expanded.set(space, [...new Set(paths)]);
      this.set(`wiki:expanded:${space}`, JSON.stringify(this.expanded.get(space)));
    }
    const received: RecentDoc[] = (Array.isArray(rec.recent) ? rec.recent : [])
      .filter((r): r is { projectId: string; relPath: string } => !!r && typeof r.projectId === 'string' && typeof r.relPath === 'string')
      .map((r) => ({ spaceId: r.projectId, relPath: r.relPath }));
    if (received.length > 0) {
      this.cloudHasRecent = true;
      let list = received.slice(0, RECENT_MAX);
      for (const p of [...this.pushedRecent].reverse()) list = addRecentDoc(list, p);
      this.recent = list.slice(0, RECENT_MAX);
      this.set('wiki:recent', JSON.stringify(this.recent));
    }
    const merged = { ...this.spaces };
    for (const [k, v] of Object.entries(obj(rec.spaces))) if (typeof v === 'boolean' && !this.changedSpaces.has(k)) merged[k] = v;
    this.spaces = merged;
    this.set('wiki:spaces', JSON.stringify(merged));
    this.loaded = true;
    for (const space of new Set([...this.view.keys(), ...this.expanded.keys()])) this.seed(space);
    this.seedRecent();
    void this.mergeFavourites(obj(rec.favorites));
    this.notify();
  }

  private seed(space: string): void {
    if (!this.loaded) return;
    if (!this.cloudView.has(space) && this.view.has(space)) {
      this.cloudView.add(space);
      const v = this.view.get(space)!;
      this.send('wiki_prefs_set_view', { projectId: space, sortMode: v.sortMode, driveLayout: v.driveLayout });
    }
    const paths = this.expanded.get(space) ?? [];
    if (!this.cloudExpanded.has(space) && paths.length > 0) {
      this.cloudExpanded.add(space);
      for (const path of paths.slice(0, SEED_EXPANDED_MAX)) this.send('wiki_prefs_set_expanded', { projectId: space, path, open: true });
    }
  }

  private seedRecent(): void {
    if (this.cloudHasRecent || this.recent.length === 0) return;
    this.cloudHasRecent = true;
    for (const r of [...this.recent].reverse()) this.send('wiki_prefs_push_recent', { projectId: r.spaceId, relPath: r.relPath });
  }

  private async mergeFavourites(cloud: Record<string, unknown>): Promise<void> {
    const reduced: Record<string, string[]> = {};
    for (const [k, v] of Object.entries(cloud)) if (Array.isArray(v)) reduced[k] = v.filter((x): x is string => typeof x === 'string');
    try {
      const changed = await this.deps.invoke('favorites_hydrate', { cloud: reduced, keepLocal: this.get('wiki:favorites:hydrated') !== '1' });
      this.set('wiki:favorites:hydrated', '1');
      if (Array.isArray(changed) && changed.length > 0) {
        const dispatch =
          this.deps.dispatch ?? ((name: string, detail: unknown) => window.dispatchEvent(new CustomEvent(name, { detail })));
        dispatch('halvo:favorites-hydrated', changed);
      }
    } catch {
      /* the local favourites stay */
    }
  }

  private viewOf(space: string) {
    let v = this.view.get(space);
    if (!v) {
      v = {
        sortMode: validSort(this.get(`wiki:sortMode:${space}`)) ?? validSort(this.get('wiki:sortMode')) ?? 'name-asc',
        driveLayout: validLayout(this.get(`wiki:driveLayout:${space}`)) ?? validLayout(this.get('wiki:driveLayout')) ?? 'grid',
      };
      this.view.set(space, v);
      this.seed(space);
    }
    return v;
  }

  private expandedOf(space: string): string[] {
    let e = this.expanded.get(space);
    if (!e) {
      let parsed: unknown = [];
      try {
        parsed = JSON.parse(this.get(`wiki:expanded:${space}`) ?? '[]');
      } catch {
        parsed = [];
      }
      e = Array.isArray(parsed) ? [...new Set(parsed.filter((p): p is string => typeof p === 'string'))] : [];
      this.expanded.set(space, e);
      this.seed(space);
    }
    return e;
  }

  sortMode(space?: string | null): SortMode {
    return space ? this.viewOf(space).sortMode : 'name-asc';
  }
  driveLayout(space?: string | null): DriveLayout {
    return space ? this.viewOf(space).driveLayout : 'grid';
  }
  expandedSet(space: string): readonly string[] {
    return this.expandedOf(space);
  }
  isExpanded(space: string, path: string): boolean {
    return this.expandedOf(space).includes(path);
  }
  recentDocs(): readonly RecentDoc[] {
    return this.recent;
  }
  spacesExpanded(): Readonly<Record<string, boolean>> {
    return this.spaces;
  }

  setWikiSortMode(space: string, mode: SortMode): void {
    const v = this.viewOf(space);
    if (v.sortMode === mode) return;
    this.view.set(space, { ...v, sortMode: mode });
    this.changedView.add(space);
    this.cloudView.add(space);
    this.set(`wiki:sortMode:${space}`, mode);
    this.send('wiki_prefs_set_view', { projectId: space, sortMode: mode, driveLayout: null });
    this.notify();
  }

  setWikiDriveLayout(space: string, layout: DriveLayout): void {
    const v = this.viewOf(space);
    if (v.driveLayout === layout) return;
    this.view.set(space, { ...v, driveLayout: layout });
    this.changedView.add(space);
    this.cloudView.add(space);
    this.set(`wiki:driveLayout:${space}`, layout);
    this.send('wiki_prefs_set_view', { projectId: space, sortMode: null, driveLayout: layout });
    this.notify();
  }

  toggleWikiExpanded(space: string, path: string): void {
    const cur = this.expandedOf(space);
    const open = !cur.includes(path);
    this.expanded.set(space, open ? [...cur, path] : cur.filter((p) => p !== path));
    this.changedExpanded.add(space);
    this.cloudExpanded.add(space);
    this.set(`wiki:expanded:${space}`, JSON.stringify(this.expanded.get(space)));
    this.send('wiki_prefs_set_expanded', { projectId: space, path, open });
    this.notify();
  }

  rekeyWikiExpanded(space: string, from: string, to: string): void {
    const next = rekeyPaths(this.expandedOf(space), from, to);
    if (next) {
      this.expanded.set(space, next);
      this.changedExpanded.add(space);
      this.set(`wiki:expanded:${space}`, JSON.stringify(next));
      this.notify();
    }
    this.send('wiki_prefs_rekey_expanded', { projectId: space, from, to });
  }

  setWikiSpaceExpanded(key: string, open: boolean): void {
    if (this.spaces[key] === open) return;
    this.changedSpaces.add(key);
    this.spaces = { ...this.spaces, [key]: open };
    this.set('wiki:spaces', JSON.stringify(this.spaces));
    this.send('wiki_prefs_set_space_expanded', { projectId: key, expanded: open });
    this.notify();
  }

  pushWikiRecent(space: string, relPath: string): void {
    const e = { spaceId: space, relPath };
    this.recent = addRecentDoc(this.recent, e);
    this.pushedRecent = addRecentDoc(this.pushedRecent, e);
    this.set('wiki:recent', JSON.stringify(this.recent));
    this.cloudHasRecent = true;
    this.send('wiki_prefs_push_recent', { projectId: space, relPath });
    this.notify();
  }

  pushWikiFavorites(space: string): void {
    this.send('wiki_prefs_push_favorites', { projectId: space });
  }

  private readRecent(): RecentDoc[] {
    let v: unknown;
    try {
      v = JSON.parse(this.get('wiki:recent') ?? '[]');
    } catch {
      return [];
    }
    if (!Array.isArray(v)) return [];
    return v
      .filter((r): r is RecentDoc => !!r && typeof r.spaceId === 'string' && r.spaceId !== '' && typeof r.relPath === 'string' && r.relPath !== '')
      .slice(0, RECENT_MAX)
      .map((r) => ({ spaceId: r.spaceId, relPath: r.relPath }));
  }

  private readSpaces(): Record<string, boolean> {
    let v: unknown;
    try {
      v = JSON.parse(this.get('wiki:spaces') ?? '{}');
    } catch {
      return {};
    }
    const out: Record<string, boolean> = {};
    if (v && typeof v === 'object' && !Array.isArray(v))
      for (const [k, b] of Object.entries(v)) if (k && typeof b === 'boolean') out[k] = b;
    return out;
  }
}

export { GROUP_KEY };
