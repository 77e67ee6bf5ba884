// The command palette's matching: a text against a query scores 4 (equal), 3 (prefix), 2 (starts
// after a word boundary), 1 (anywhere) or 0; documents, collections and commands are ranked on it.

const BOUNDARY = new Set([' ', '-', '_', '/', '#', '.', ':', '(']);

export function normQuery(q: string): string {
  return q.trim().toLowerCase();
}

export function matchScore(text: string | null | undefined, query: string): number {
  const q = normQuery(query);
  if (!q || !text) return 0;
  const t = text.toLowerCase();
  if (t === q) return 4;
  if (t.startsWith(q)) return 3;
  let i = t.indexOf(q);
  let any = false;
  while (i >= 0) {
    any = true;
    if (i > 0 && BOUNDARY.has(t[i - 1])) return 2;
    i = t.indexOf(q, i + 1);
  }
  return any ? 1 : 0;
}

export interface DocCandidate {
  title: string;
  path: string;
  archived?: boolean;
}

// Stable ranking (equal scores keep their input order); archived entries after the others.
function rank<T>(items: readonly T[], score: (t: T) => number, archived: (t: T) => boolean, max: number): T[] {
  return items
    .map((item, i) => ({ item, i, s: score(item) }))
    .filter((x) => x.s > 0)
    .sort((a, b) => Number(archived(a.item)) - Number(archived(b.item)) || b.s - a.s || a.i - b.i)
    .slice(0, max)
    .map((x) => x.item);
}

function itemScore(title: string, path: string, query: string): number {
  const s = matchScore(title, query);
  if (s > 0) return 10 + s;
  return matchScore(path, query) > 0 ? 1 : 0;
}

export function rankDocs<T extends DocCandidate>(docs: readonly T[], query: string): T[] {
  return rank(docs, (d) => itemScore(d.title, d.path, query), (d) => d.archived === true, 12);
}

export function rankCollections<T extends DocCandidate>(colls: readonly T[], query: string): T[] {
  return rank(colls, (d) => itemScore(d.title, d.path, query), (d) => d.archived === true, 6);
}

export interface PaletteCommand {
  id: string;
  group: string;
  title: string;
  rankText?: string;
  keywords?: string;
  hint?: string;
  section?: string;
  withQuery?: 'only' | 'never';
  run: () => void;
}

export function commandScore(c: PaletteCommand, query: string): number {
  const best = Math.max(matchScore(c.title, query), matchScore(c.rankText, query));
  if (best > 0) return 10 + best;
  return matchScore(c.keywords, query) > 0 ? 1 : 0;
}

// Commands for a query: with an empty query every command in input order (save those shown only
// with a query and the attention groups that keep only matches); otherwise the matches, ranked.
export function rankCommands(commands: readonly PaletteCommand[], query: string, section?: string): PaletteCommand[] {
  const q = normQuery(query);
  const visible = commands.filter(
    (c) => (!c.section || c.section === section) && !(q && c.withQuery === 'never') && !(!q && c.withQuery === 'only'),
  );
  if (!q) return visible.filter((c) => !['Needs you', 'Unread', 'Running'].includes(c.group));
  return rank(visible, (c) => commandScore(c, q), () => false, Number.POSITIVE_INFINITY);
}
