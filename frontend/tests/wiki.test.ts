import { describe, expect, it } from 'vitest';
import { classifyLink, fileKind, formatSize, resolveDoc } from '../src/wiki/links';
import { matchScore, rankDocs } from '../src/palette/rank';
import { addRecentDoc, rekeyPaths, WikiPrefs } from '../src/wiki/prefs';
import { type SpaceData, buildTree, favourites, homeFolder, nodeName, orderSpaces, slugify } from '../src/wiki/tree';

const doc = (rel: string, extra: Record<string, unknown> = {}) => ({ doc_id: `id-${rel}`, rel_path: rel, title: null, ...extra });
const data = (d: Partial<SpaceData>): SpaceData => ({ docs: [], collections: [], folders: [], order: [], files: [], ...d });

describe('Space list', () => {
  it('orders personal, General, then projects by last opened and name, leaving archived ones out', () => {
    const homes: Record<string, { id: string; name: string; last_opened_at?: string; archived_at?: string }> = {
      p1: { id: 'h1', name: 'Zeta', last_opened_at: '2026-01-01T00:00:00Z' },
      p2: { id: 'h2', name: 'Alpha', last_opened_at: '2026-01-01T00:00:00Z' },
      p3: { id: 'h3', name: 'Old', archived_at: '2026-01-02T00:00:00Z' },
      p4: { id: 'h4', name: 'Newest', last_opened_at: '2026-02-01T00:00:00Z' },
    };
    const out = orderSpaces(
      [
        { project_id: 'p1', kind: 'project', name: 'x' },
        { project_id: 'g', kind: 'general', name: 'General' },
        { project_id: 'p2', kind: 'project', name: 'y' },
        { project_id: 'p3', kind: 'project', name: 'z' },
        { project_id: 'me', kind: 'personal', name: 'mine' },
        { project_id: 'p4', kind: 'project', name: 'w' },
      ],
      (id) => homes[id] ?? null,
    );
    expect(out.map((s) => s.name)).toEqual(['Personal', 'General', 'Newest', 'Alpha', 'Zeta']);
  });
});

describe('tree', () => {
  it('places sub-documents under their owner, an orphan in its folder, and hides the hidden paths', () => {
    const t = buildTree(
      data({
        docs: [
          doc('a/parent.md', { title: 'Parent' }),
          doc('a/child.md', { title: 'Child', owner_doc: 'id-a/parent.md' }),
          doc('a/orphan.md', { title: ' Orphan ', owner_doc: 'missing' }),
          doc('.hidden/x.md'),
          doc('attachments/y.md'),
          doc('b/node_modules/z.md'),
        ],
        files: [{ rel_path: 'a/pic.png' }, { rel_path: 'a/.DS_Store' }, { rel_path: 'empty/.gitkeep' }, { rel_path: 'x/_collection.yaml' }],
      }),
      'name-asc',
    );
    expect(t.roots.map(nodeName)).toEqual(['a', 'empty']);
    const a = t.roots[0] as Extract<(typeof t.roots)[0], { type: 'folder' }>;
    expect(a.children.map(nodeName)).toEqual(['Orphan', 'Parent', 'pic.png']);
    const parent = a.children[1] as Extract<(typeof t.roots)[0], { type: 'doc' }>;
    expect(parent.subdocs.map(nodeName)).toEqual(['Child']);
  });

  it('sorts manual by position with missing last, name descending and by time with folders first', () => {
    const d = data({
      docs: [doc('b.md', { title: 'B', mtime: '2026-01-03T00:00:00.000Z' }), doc('a.md', { title: 'A', mtime: '2026-01-01T00:00:00.000Z' }), doc('f/c.md', { title: 'C' })],
      order: [{ item_key: 'doc:id-a.md', position: 0, bookmarked: true, fav_position: null, archived: false, full_width: false }],
    });
    expect(buildTree(d, 'manual').roots.map(nodeName)).toEqual(['A', 'f', 'B']);
    expect(buildTree(d, 'name-desc').roots.map(nodeName)).toEqual(['f', 'B', 'A']);
    expect(buildTree(d, 'modified').roots.map(nodeName)).toEqual(['f', 'B', 'A']);
  });

  it('moves archived items out of the tree and hides the General Space folders', () => {
    const t = buildTree(
      data({ docs: [doc('x.md', { archived: true }), doc('Meetings/m.md'), doc('keep.md')], folders: [{ path: 'old', archived: true }], files: [{ rel_path: 'old/f.txt' }] }),
      'name-asc',
      'general',
    );
    expect(t.roots.map(nodeName)).toEqual(['keep']);
    expect(t.archived.map(nodeName).sort()).toEqual(['old', 'x']);
  });

  it('finds the project home folder by slug and lists favourites by position then tree order', () => {
    expect(slugify('Café Ünïon — 2026!')).toBe('cafe-union-2026');
    const t = buildTree(data({ docs: [doc('cafe-union/a.md'), doc('other/b.md'), doc('c.md')] }), 'name-asc');
    expect(homeFolder(t.roots, 'Café Union')?.type).toBe('folder');
    const order = [
      { item_key: 'doc:id-c.md', position: 0, bookmarked: true, fav_position: null, archived: false, full_width: false },
      { item_key: 'doc:id-other/b.md', position: 0, bookmarked: true, fav_position: 1, archived: false, full_width: false },
    ];
    expect(favourites([{ id: 's', roots: t.roots, order }]).map((f) => nodeName(f.node))).toEqual(['b', 'c']);
  });
});

describe('palette ranking', () => {
  it('ranks equal, prefix, word start, substring', () => {
    expect([matchScore('plan', 'Plan'), matchScore('planning', 'plan'), matchScore('q1-plan', 'plan'), matchScore('airplane', 'plan'), matchScore('x', 'plan')]).toEqual([4, 3, 2, 1, 0]);
    const docs = [
      { title: 'Airplane', path: 'a.md' },
      { title: 'Q1 plan', path: 'b.md' },
      { title: 'Plan', path: 'c.md', archived: true },
      { title: 'Planning', path: 'd.md' },
      { title: 'Other', path: 'plan/e.md' },
      { title: 'Plan', path: 'f.md' },
    ];
    expect(rankDocs(docs, ' PLAN ').map((d) => d.path)).toEqual(['f.md', 'd.md', 'b.md', 'a.md', 'plan/e.md', 'c.md']);
  });
});

describe('links and files', () => {
  it('classifies links', () => {
    expect(classifyLink('  ')).toBeNull();
    expect(classifyLink('#top')).toBeNull();
    expect(classifyLink('wikilink:My%20Page')).toEqual({ kind: 'doc-name', name: 'My Page' });
    expect(classifyLink('mailto:a@b.c')).toEqual({ kind: 'external', url: 'mailto:a@b.c' });
    expect(classifyLink('https://example.com/x')).toEqual({ kind: 'external', url: 'https://example.com/x' });
    expect(classifyLink('http://localhost:3000/notes/a.md:12:3')).toEqual({ kind: 'doc-path', path: '/notes/a.md' });
    expect(classifyLink('file:///C:/x/report.pdf')).toEqual({ kind: 'file', path: 'C:/x/report.pdf' });
    expect(classifyLink('C:\\docs\\readme')).toBeNull();
    expect(classifyLink('doc:s2/a/b.md')).toEqual({ kind: 'space-doc', spaceId: 's2', relPath: 'a/b.md' });
    expect(classifyLink('doc:s2/../b.md')).toBeNull();
  });

  it('resolves against the current Space first, then by suffix, then as a not yet listed document', () => {
    const spaces = [
      { id: 's1', root: '/v/s1', pages: [{ rel_path: 'notes/plan.md', title: 'Plan' }] },
      { id: 's2', root: '/v/s2', pages: [{ rel_path: 'plan.md', title: 'Other' }] },
    ];
    expect(resolveDoc({ path: 'plan.md' }, spaces)).toEqual({ spaceId: 's2', relPath: 'plan.md' });
    expect(resolveDoc({ path: '/v/s1/notes/plan.md' }, spaces)).toEqual({ spaceId: 's1', relPath: 'notes/plan.md' });
    expect(resolveDoc({ path: 'NOTES/PLAN.md'.toLowerCase() }, spaces)?.spaceId).toBe('s1');
    expect(resolveDoc({ name: 'Plan' }, spaces)).toEqual({ spaceId: 's1', relPath: 'notes/plan.md' });
    expect(resolveDoc({ path: '/v/s2/new.md' }, spaces)).toEqual({ spaceId: 's2', relPath: 'new.md' });
    expect(resolveDoc({ name: 'nothing' }, spaces)).toBeNull();
  });

  it('names file kinds and sizes', () => {
    expect([fileKind('a.PNG'), fileKind('b.tsv'), fileKind('c.py'), fileKind('d')]).toEqual(['image', 'csv', 'text', 'other']);
    expect([formatSize(1023), formatSize(1536), formatSize(150 * 1024)]).toEqual(['1023 B', '1.5 KB', '150 KB']);
  });
});

class Mem {
  m = new Map<string, string>();
  length = 0;
  key = () => null;
  getItem = (k: string) => this.m.get(k) ?? null;
  setItem = (k: string, v: string) => void this.m.set(k, v);
  removeItem = (k: string) => void this.m.delete(k);
  clear = () => this.m.clear();
}

function prefsWith(answer: () => Promise<unknown>, storage = new Mem()) {
  const calls: [string, Record<string, unknown>][] = [];
  const timers: (() => void)[] = [];
  const prefs = new WikiPrefs({
    storage,
    invoke: async (cmd, args = {}) => {
      calls.push([cmd, args]);
      if (cmd === 'wiki_prefs_load') return answer();
      if (cmd === 'favorites_hydrate') return [];
      return null;
    },
    setTimer: (fn) => timers.push(fn),
    dispatch: () => {},
  });
  return { prefs, calls, timers, storage };
}
const flush = () => new Promise((r) => setTimeout(r, 0));

describe('wiki preferences', () => {
  it('first start with an empty cloud record seeds each read Space once and nothing else', async () => {
    const { prefs, calls } = prefsWith(async () => ({}));
    expect(prefs.sortMode('s1')).toBe('name-asc');
    prefs.subscribe(() => {});
    await flush();
    prefs.sortMode('s2');
    prefs.sortMode('s1');
    const views = calls.filter(([c]) => c === 'wiki_prefs_set_view');
    expect(views).toEqual([
      ['wiki_prefs_set_view', { projectId: 's1', sortMode: 'name-asc', driveLayout: 'grid' }],
      ['wiki_prefs_set_view', { projectId: 's2', sortMode: 'name-asc', driveLayout: 'grid' }],
    ]);
    expect(calls.some(([c]) => c === 'wiki_prefs_set_expanded' || c === 'wiki_prefs_push_recent')).toBe(false);
  });

  it('keeps a mode chosen before the load and falls back for an unknown loaded mode', async () => {
    let resolve!: (v: unknown) => void;
    const { prefs } = prefsWith(() => new Promise((r) => (resolve = r)));
    prefs.subscribe(() => {});
    prefs.setWikiSortMode('s1', 'modified');
    prefs.sortMode('s2');
    resolve({ view: { s1: { sortMode: 'name-desc' }, s2: { sortMode: 'weird', driveLayout: 'list' } } });
    await flush();
    expect(prefs.sortMode('s1')).toBe('modified');
    expect(prefs.sortMode('s2')).toBe('name-asc');
    expect(prefs.driveLayout('s2')).toBe('list');
  });

  it('retries a failed load three times and starts again after a session restore', async () => {
    const { prefs, calls, timers } = prefsWith(async () => Promise.reject('offline'));
    prefs.subscribe(() => {});
    for (let i = 0; i < 5; i++) {
      await flush();
      timers.shift()?.();
    }
    expect(calls.filter(([c]) => c === 'wiki_prefs_load')).toHaveLength(4);
    prefs.sessionRestored();
    await flush();
    expect(calls.filter(([c]) => c === 'wiki_prefs_load')).toHaveLength(5);
  });

  it('pushes the local recent list oldest first when the cloud has none, and keeps the recent rule', async () => {
    const storage = new Mem();
    storage.setItem('wiki:recent', JSON.stringify([1, 2, 3, 4, 5].map((i) => ({ spaceId: 's', relPath: `${i}.md` }))));
    const { prefs, calls } = prefsWith(async () => ({ recent: [] }), storage);
    prefs.subscribe(() => {});
    await flush();
    expect(calls.filter(([c]) => c === 'wiki_prefs_push_recent').map(([, a]) => a.relPath)).toEqual(['5.md', '4.md', '3.md', '2.md', '1.md']);
    let list = addRecentDoc([], { spaceId: 's', relPath: 'a' });
    for (let i = 0; i < 31; i++) list = addRecentDoc(list, { spaceId: 's', relPath: `${i}` });
    list = addRecentDoc(list, { spaceId: 's', relPath: '5' });
    expect(list).toHaveLength(30);
    expect(list[0].relPath).toBe('5');
    expect(list.filter((r) => r.relPath === '5')).toHaveLength(1);
  });

  it('rekeys folder paths and sends nothing for an unchanged Space flag', async () => {
    expect(rekeyPaths(['a', 'a/x', 'ab'], 'a', 'c')).toEqual(['c', 'c/x', 'ab']);
    expect(rekeyPaths(['a'], 'a', 'a/b')).toBeNull();
    const { prefs, calls } = prefsWith(async () => ({}));
    prefs.rekeyWikiExpanded('s', 'a', 'a/b');
    expect(calls.at(-1)).toEqual(['wiki_prefs_rekey_expanded', { projectId: 's', from: 'a', to: 'a/b' }]);
    prefs.setWikiSpaceExpanded('s', true);
    const n = calls.length;
    prefs.setWikiSpaceExpanded('s', true);
    expect(calls.length).toBe(n);
  });
});

describe('file viewer', () => {
  it('parses quoted CSV cells and refuses an unclosed quote', async () => {
    const { parseCsv, fileUrl } = await import('../src/doc/FileViewer');
    expect(parseCsv('a,b\r\n"x, y","say ""hi"""\n', ',')).toEqual([
      ['a', 'b'],
      ['x, y', 'say "hi"'],
    ]);
    expect(parseCsv('a,"b\n', ',')).toBeNull();
    expect(fileUrl('p', 'a b/c#d.png')).toBe('halvo-file://localhost/p/a%20b/c%23d.png');
  });
});
