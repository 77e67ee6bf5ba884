// Locations of the main window's four sections, when two are the same place, the key of a place for
// the recent list, and the recent list's pure rules (at most 20, newest first, one entry per key).

export type Section = 'home' | 'wiki' | 'email' | 'calendar';
export const SECTIONS: readonly Section[] = ['home', 'wiki', 'email', 'calendar'];

export type WikiLoc =
  | { kind: 'sections'; spaceId?: string | null }
  | { kind: 'record'; spaceId: string; collRel: string; recId: string }
  | { kind: string; spaceId: string; path: string };

export interface HomeLoc {
  space: string;
  projectId?: string | null;
  sessionKey?: string | null;
  threadId?: string | null;
  threadRoot?: string | null;
  doc?: { relPath: string } | null;
  dmId?: string | null;
}

export type Location =
  | { section: 'wiki'; loc: WikiLoc }
  | ({ section: 'home' } & HomeLoc)
  | { section: 'calendar'; view: 'day' | 'week' | 'month' | 'year'; dateISO: string }
  | { section: 'email'; account: string | null; folderKey: string; threadId: string | null };

export function defaultLocation(section: Section, now: () => Date = () => new Date()): Location {
  switch (section) {
    case 'wiki':
      return { section, loc: { kind: 'drive', spaceId: '', path: '' } };
    case 'home':
      return { section, space: 'my-space', projectId: null, sessionKey: null };
    case 'calendar':
      return { section, view: 'week', dateISO: now().toISOString() };
    case 'email':
      return { section, account: null, folderKey: 'system:inbox', threadId: null };
  }
}

const n = <T,>(v: T | undefined | null): T | null => (v === undefined ? null : v);

function wikiPath(l: WikiLoc): string | undefined {
  return 'path' in l ? l.path : undefined;
}

export function sameLoc(a: Location | null | undefined, b: Location | null | undefined): boolean {
  if (!a || !b || a.section !== b.section) return false;
  switch (a.section) {
    case 'wiki': {
      const x = a.loc;
      const y = (b as typeof a).loc;
      if (n(x.spaceId) !== n(y.spaceId)) return false;
      if (x.kind === 'sections' || y.kind === 'sections') return x.kind === y.kind;
      if (x.kind === 'record' || y.kind === 'record') {
        if (x.kind !== y.kind) return false;
        const xr = x as Extract<WikiLoc, { kind: 'record' }>;
        const yr = y as Extract<WikiLoc, { kind: 'record' }>;
        return xr.collRel === yr.collRel && xr.recId === yr.recId;
      }
      return x.kind === y.kind && wikiPath(x) === wikiPath(y);
    }
    case 'home': {
      const y = b as typeof a;
      return (
        a.space === y.space &&
        n(a.projectId) === n(y.projectId) &&
        n(a.sessionKey) === n(y.sessionKey) &&
        n(a.threadRoot) === n(y.threadRoot) &&
        n(a.doc?.relPath) === n(y.doc?.relPath) &&
        n(a.dmId) === n(y.dmId)
      );
    }
    case 'calendar': {
      const y = b as typeof a;
      return a.view === y.view && a.dateISO === y.dateISO;
    }
    case 'email': {
      const y = b as typeof a;
      return n(a.account) === n(y.account) && a.folderKey === y.folderKey && n(a.threadId) === n(y.threadId);
    }
  }
}

export function placeKey(l: Location): string | null {
  switch (l.section) {
    case 'wiki': {
      const w = l.loc;
      if (w.kind === 'sections') return 'wiki:sections';
      const path = w.kind === 'record' ? `${(w as { collRel: string }).collRel}#${(w as { recId: string }).recId}` : wikiPath(w) ?? '';
      return `wiki:${w.spaceId ?? ''}:${w.kind}:${path}`;
    }
    case 'home':
      if (l.dmId) return `dm:${l.dmId}`;
      if (l.space === 'project') {
        if (l.threadRoot) return `thread:${l.threadRoot}`;
        if (l.doc) return `doc:${l.projectId ?? ''}:${l.doc.relPath}`;
        if (l.sessionKey) return l.threadId ? `session:${l.threadId}` : null;
        return l.projectId ? `project:${l.projectId}` : null;
      }
      return `home:${l.space}`;
    case 'calendar':
      return 'calendar';
    case 'email':
      return l.threadId ? `email:${l.account ?? ''}:${l.threadId}` : 'email';
  }
}

export type PageIcon = 'wiki' | 'desk' | 'threads' | 'customize' | 'org' | 'calendar' | 'email';
export type RecentIcon = { kind: 'page'; page: PageIcon } | { kind: 'item'; item: string; path: string };

export interface Recent {
  key: string;
  loc: Location;
  title: string;
  icon: RecentIcon;
  context?: string;
  at: number;
}

export type Description = 'gone' | { title?: string; icon?: RecentIcon; context?: string } | null | undefined;

export const RECENTS_MAX = 20;

// Title and icon of a place when its section has nothing to say; null for places that are listed
// only with an answer (a Wiki record, a direct conversation, an e-mail thread, a project place).
export function defaultDescription(l: Location): { title: string; icon: RecentIcon } | null {
  switch (l.section) {
    case 'wiki': {
      const w = l.loc;
      if (w.kind === 'sections') return { title: '', icon: { kind: 'page', page: 'wiki' } };
      if (w.kind === 'record') return null;
      const path = wikiPath(w) ?? '';
      if (w.kind === 'drive' && path === '') return { title: '', icon: { kind: 'page', page: 'wiki' } };
      const last = path.split('/').filter(Boolean).pop() ?? '';
      const item = w.kind === 'coll' ? 'collection' : w.kind === 'drive' ? 'folder' : w.kind;
      return { title: last.replace(/\.md$/i, ''), icon: { kind: 'item', item, path } };
    }
    case 'home': {
      if (l.dmId) return null;
      const pages: Record<string, PageIcon> = { 'my-space': 'desk', threads: 'threads', plugins: 'customize', org: 'org' };
      const page = pages[l.space];
      return page ? { title: '', icon: { kind: 'page', page } } : null;
    }
    case 'calendar':
      return { title: '', icon: { kind: 'page', page: 'calendar' } };
    case 'email':
      return l.threadId ? null : { title: '', icon: { kind: 'page', page: 'email' } };
  }
}

// Puts an entry first, drops any older entry of the same key and keeps at most 20.
export function pushRecent(list: readonly Recent[], entry: Recent): Recent[] {
  return [entry, ...list.filter((r) => r.key !== entry.key)].slice(0, RECENTS_MAX);
}

// A stored entry counts only when it is an object with a location, an icon and a string title, and
// its location still gives a place key.
export function readRecents(value: unknown): Recent[] {
  if (!Array.isArray(value)) return [];
  const out: Recent[] = [];
  for (const r of value) {
    if (!r || typeof r !== 'object') continue;
    const o = r as Record<string, unknown>;
    if (!o.loc || typeof o.loc !== 'object' || !o.icon || typeof o.icon !== 'object' || typeof o.title !== 'string') continue;
    let key: string | null = null;
    try {
      key = placeKey(o.loc as Location);
    } catch {
      key = null;
    }
    if (!key) continue;
    const at = Number(o.at);
    out.push({
      key,
      loc: o.loc as Location,
      title: o.title,
      icon: o.icon as RecentIcon,
      context: typeof o.context === 'string' ? o.context : undefined,
      at: Number.isFinite(at) ? at : 0,
    });
  }
  return out;
}

// Appends stored entries whose keys are not already present, cut to 20.
export function mergeRecents(current: readonly Recent[], stored: readonly Recent[]): Recent[] {
  const seen = new Set(current.map((r) => r.key));
  const out = [...current];
  for (const r of stored) {
    if (seen.has(r.key)) continue;
    seen.add(r.key);
    out.push(r);
  }
  return out.slice(0, RECENTS_MAX);
}
