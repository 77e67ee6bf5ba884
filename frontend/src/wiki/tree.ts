// The Wiki sidebar's data: the ordered list of Spaces, one Space's tree built from its document,
// collection, folder, order and file lists (sorting, hidden paths, archive), the project's home
// folder and the favourites across Spaces.

export type SortMode = 'manual' | 'name-asc' | 'name-desc' | 'modified';
export const SORT_MODES: readonly SortMode[] = ['manual', 'name-asc', 'name-desc', 'modified'];

export const GROUP_KEY = '00000000-0000-4000-8000-00000000005a';

export interface SpaceEntry {
  id: string;
  kind: 'personal' | 'general' | 'project';
  name: string;
  homeProjectId: string | null;
  isPrivate: boolean;
}

export interface SpaceRow {
  project_id: string;
  kind: string;
  name: string;
  team_id?: string | null;
}

export interface HomeProject {
  id: string;
  name: string;
  visibility?: string | null;
  archived_at?: string | null;
  access_lost_at?: string | null;
  last_opened_at?: string | null;
  space_id?: string | null;
}

// Orders the Spaces: personal, then General, then the project Spaces whose home project is
// neither archived nor lost, newest last-opened first, then by name.
export function orderSpaces(rows: readonly SpaceRow[], homeOf: (spaceId: string) => HomeProject | null = () => null): SpaceEntry[] {
  const personal: SpaceEntry[] = [];
  const general: SpaceEntry[] = [];
  const projects: { e: SpaceEntry; opened: number }[] = [];
  for (const r of rows) {
    if (r.kind === 'personal') personal.push({ id: r.project_id, kind: 'personal', name: 'Personal', homeProjectId: null, isPrivate: true });
    else if (r.kind === 'general') general.push({ id: r.project_id, kind: 'general', name: r.name, homeProjectId: null, isPrivate: false });
    else {
      const home = homeOf(r.project_id);
      if (home && (home.archived_at || home.access_lost_at)) continue;
      const opened = home?.last_opened_at ? Date.parse(home.last_opened_at) || 0 : 0;
      projects.push({
        e: {
          id: r.project_id,
          kind: 'project',
          name: home?.name || r.name,
          homeProjectId: home?.id ?? null,
          isPrivate: !home || home.visibility === 'private',
        },
        opened,
      });
    }
  }
  projects.sort((a, b) => b.opened - a.opened || a.e.name.localeCompare(b.e.name));
  return [...personal, ...general, ...projects.map((p) => p.e)];
}

// The sidebar's root Space (General, or the only one) and the stack of the others but personal.
export function spaceRoot(spaces: readonly SpaceEntry[]): { root: SpaceEntry | null; stack: SpaceEntry[] } {
  const root = spaces.length === 1 ? spaces[0] : (spaces.find((s) => s.kind === 'general') ?? null);
  return { root, stack: spaces.filter((s) => s !== root && s.kind !== 'personal') };
}

export interface DocRow {
  doc_id: string;
  rel_path: string;
  title?: string | null;
  type?: string | null;
  valid?: boolean;
  archived?: boolean;
  icon?: string | null;
  icon_color?: string | null;
  updated?: string | null;
  mtime?: string | null;
  synced?: boolean;
  conflicted?: boolean;
  owner_doc?: string | null;
}
export interface CollectionRow {
  rel_path: string;
  name?: string | null;
  owner_doc?: string | null;
  owner_doc_id?: string | null;
  archived?: boolean;
}
export interface FolderAppearance {
  path: string;
  icon?: string | null;
  icon_color?: string | null;
  archived?: boolean;
}
export interface TreeOrderRow {
  item_key: string;
  position: number;
  bookmarked: boolean;
  fav_position: number | null;
  archived: boolean;
  full_width: boolean;
}
export interface FileRow {
  rel_path: string;
  local_only?: boolean;
  mtime?: string | null;
  blob_sha256?: string | null;
  blob_uploaded?: boolean;
}

export interface SpaceData {
  docs: DocRow[];
  collections: CollectionRow[];
  folders: FolderAppearance[];
  order: TreeOrderRow[];
  files: FileRow[];
}

export const EMPTY_DATA: SpaceData = { docs: [], collections: [], folders: [], order: [], files: [] };

export type TreeNode =
  | { type: 'folder'; name: string; path: string; icon: string | null; iconColor: string | null; children: TreeNode[]; mtime: number }
  | {
      type: 'doc';
      title: string;
      relPath: string;
      docId: string;
      valid: boolean;
      archived: boolean;
      synced: boolean;
      conflicted: boolean;
      icon: string | null;
      iconColor: string | null;
      updated: string | null;
      mtime: number;
      collections: TreeNode[];
      subdocs: TreeNode[];
    }
  | { type: 'collection'; name: string; relPath: string; mtime: number }
  | { type: 'file'; name: string; relPath: string; localOnly: boolean; mtime: number };

export function itemKey(n: TreeNode): string {
  switch (n.type) {
    case 'folder':
      return `dir:${n.path}`;
    case 'doc':
      return `doc:${n.docId}`;
    case 'file':
      return `file:${n.relPath}`;
    case 'collection':
      return `coll:${n.relPath}`;
  }
}

export function nodeName(n: TreeNode): string {
  return n.type === 'doc' ? n.title : n.name;
}
export function nodePath(n: TreeNode): string {
  return n.type === 'folder' ? n.path : n.relPath;
}

const HIDDEN_SEGMENTS = new Set(['node_modules', '__pycache__', '.venv', '.cache', '.next', '.turbo', '.pytest_cache', '_views']);
const HIDDEN_FILES = new Set(['.DS_Store', 'Thumbs.db', 'desktop.ini', '_collection.yaml', '.folder.yaml', '.gitignore', '.gitkeep']);
const GENERAL_HIDDEN_TOP = new Set(['Meetings', 'Agent Assets', 'general']);

export function isHiddenPath(path: string): boolean {
  const segs = path.split('/').filter(Boolean);
  if (segs.length === 0) return false;
  if (segs[0] === 'attachments' || segs[0] === 'channels') return true;
  return segs.some((s) => s.startsWith('.') || HIDDEN_SEGMENTS.has(s));
}

function isHiddenFile(path: string): boolean {
  const segs = path.split('/');
  const last = segs[segs.length - 1];
  return HIDDEN_FILES.has(last) || (segs.length === 1 && last === 'channels');
}

const time = (s: string | null | undefined) => (s ? Date.parse(s) || 0 : 0);
const lastSeg = (p: string) => p.split('/').pop() ?? p;
const dirOf = (p: string) => (p.includes('/') ? p.slice(0, p.lastIndexOf('/')) : '');

// Project name to its home folder's name: accents removed, lower case, other runs made "-".
export function slugify(name: string): string {
  return name
    .normalize('NFD')
    .replace(/\p{M}/gu, '')
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '');
}

export function homeFolder(roots: readonly TreeNode[], projectName: string | null): TreeNode | null {
  const slug = projectName ? slugify(projectName) : '';
  const named = roots.find((n) => n.type === 'folder' && n.name === slug && slug !== '');
  if (named) return named;
  return roots.length === 1 && roots[0].type === 'folder' ? roots[0] : null;
}

export interface BuiltTree {
  roots: TreeNode[];
  archived: TreeNode[];
}

export function buildTree(data: SpaceData, sort: SortMode, spaceKind?: string): BuiltTree {
  const order = new Map(data.order.map((o) => [o.item_key, o]));
  const appearance = new Map(data.folders.map((f) => [f.path, f]));
  const archived: TreeNode[] = [];
  const rootChildren: TreeNode[] = [];
  const folders = new Map<string, Extract<TreeNode, { type: 'folder' }>>();
  const isArchived = (key: string) => order.get(key)?.archived === true;

  const folderHidden = (path: string) => {
    if (isHiddenPath(path)) return true;
    if (spaceKind === 'general' && GENERAL_HIDDEN_TOP.has(path.split('/')[0])) return true;
    return false;
  };
  const folderArchived = (path: string) => appearance.get(path)?.archived === true || isArchived(`dir:${path}`);

  // The children list of a folder path ('' is the root), creating folders on the way. Null when
  // the folder (or one above it) is hidden or archived.
  const childrenOf = (dir: string): TreeNode[] | null => {
    if (dir === '') return rootChildren;
    if (folderHidden(dir)) return null;
    const have = folders.get(dir);
    if (have) return have.children;
    const parent = childrenOf(dirOf(dir));
    const ap = appearance.get(dir);
    const node = { type: 'folder' as const, name: lastSeg(dir), path: dir, icon: ap?.icon ?? null, iconColor: ap?.icon_color ?? null, children: [] as TreeNode[], mtime: 0 };
    folders.set(dir, node);
    if (parent === null) return null;
    if (folderArchived(dir)) archived.push(node);
    else parent.push(node);
    return node.children;
  };
  const place = (dir: string, node: TreeNode, archivedNode: boolean) => {
    if (archivedNode) {
      archived.push(node);
      return;
    }
    childrenOf(dir)?.push(node);
  };

  const docs = new Map<string, Extract<TreeNode, { type: 'doc' }>>();
  for (const d of data.docs) {
    if (isHiddenPath(d.rel_path)) continue;
    const title = (d.title ?? '').trim() || lastSeg(d.rel_path).replace(/\.md$/i, '');
    docs.set(d.doc_id, {
      type: 'doc',
      title,
      relPath: d.rel_path,
      docId: d.doc_id,
      valid: d.valid !== false,
      archived: d.archived === true,
      synced: d.synced !== false,
      conflicted: d.conflicted === true,
      icon: d.icon ?? (d.type === 'skill' && lastSeg(d.rel_path) !== 'SKILL.md' ? 'Zap' : null),
      iconColor: d.icon_color ?? null,
      updated: d.updated ?? null,
      mtime: time(d.mtime) || time(d.updated),
      collections: [],
      subdocs: [],
    });
  }
  for (const c of data.collections) {
    if (isHiddenPath(c.rel_path)) continue;
    const node: TreeNode = { type: 'collection', name: c.name || lastSeg(c.rel_path), relPath: c.rel_path, mtime: 0 };
    const owner = c.owner_doc ?? c.owner_doc_id;
    const arch = c.archived === true || isArchived(`coll:${c.rel_path}`);
    const ownerNode = owner ? docs.get(owner) : undefined;
    if (ownerNode && !arch) ownerNode.collections.push(node);
    else place(dirOf(c.rel_path), node, arch);
  }
  for (const d of data.docs) {
    const node = docs.get(d.doc_id);
    if (!node) continue;
    const arch = node.archived || isArchived(`doc:${node.docId}`);
    const owner = d.owner_doc ? docs.get(d.owner_doc) : undefined;
    if (owner && owner !== node && !arch) owner.subdocs.push(node);
    else place(dirOf(d.rel_path), node, arch);
    // A Skill's SKILL.md lends its icon to the folder of the Skill.
    if (lastSeg(d.rel_path) === 'SKILL.md' && d.type === 'skill') {
      const own = dirOf(d.rel_path);
      const target = own.includes('/') ? dirOf(own) : own;
      const f = folders.get(target);
      if (f && !f.icon) f.icon = 'Zap';
    }
  }
  for (const f of data.files) {
    const p = f.rel_path;
    if (/\.md$/i.test(p)) continue;
    if (lastSeg(p) === '.gitkeep') {
      if (!isHiddenPath(dirOf(p))) childrenOf(dirOf(p));
      continue;
    }
    if (isHiddenPath(p) || isHiddenFile(p)) continue;
    const node: TreeNode = { type: 'file', name: lastSeg(p), relPath: p, localOnly: f.local_only === true, mtime: time(f.mtime) };
    place(dirOf(p), node, isArchived(`file:${p}`));
  }

  const stamp = (n: TreeNode): number => {
    if (n.type === 'folder') n.mtime = Math.max(0, ...n.children.map(stamp));
    return n.mtime;
  };
  rootChildren.forEach(stamp);
  sortLevel(rootChildren, sort, order);
  return { roots: rootChildren, archived };
}

function sortLevel(list: TreeNode[], sort: SortMode, order: Map<string, TreeOrderRow>): void {
  const name = (n: TreeNode) => nodeName(n).toLocaleLowerCase();
  const cmpName = (a: TreeNode, b: TreeNode) => name(a).localeCompare(name(b));
  const folderFirst = (a: TreeNode, b: TreeNode) => (a.type === 'folder' ? 0 : 1) - (b.type === 'folder' ? 0 : 1);
  const pos = (n: TreeNode) => order.get(itemKey(n))?.position ?? Number.POSITIVE_INFINITY;
  let cmp: (a: TreeNode, b: TreeNode) => number;
  switch (sort) {
    case 'manual':
      cmp = (a, b) => {
        const pa = pos(a);
        const pb = pos(b);
        if (pa !== pb) return pa < pb ? -1 : 1;
        return folderFirst(a, b) || cmpName(a, b);
      };
      break;
    case 'name-desc':
      cmp = (a, b) => folderFirst(a, b) || -cmpName(a, b);
      break;
    case 'modified':
      cmp = (a, b) => folderFirst(a, b) || b.mtime - a.mtime || cmpName(a, b);
      break;
    default:
      cmp = (a, b) => folderFirst(a, b) || cmpName(a, b);
  }
  list.sort(cmp);
  for (const n of list) {
    if (n.type === 'folder') sortLevel(n.children, sort, order);
    if (n.type === 'doc') {
      sortLevel(n.subdocs, sort, order);
      // Inline collections: manual by position then name, otherwise by name in the sort direction.
      n.collections.sort(sort === 'manual' ? (a, b) => pos(a) - pos(b) || cmpName(a, b) : sort === 'name-desc' ? (a, b) => -cmpName(a, b) : cmpName);
    }
  }
}

// Every node of a tree, depth first in tree order.
export function walk(nodes: readonly TreeNode[], fn: (n: TreeNode) => void): void {
  for (const n of nodes) {
    fn(n);
    if (n.type === 'folder') walk(n.children, fn);
    if (n.type === 'doc') {
      walk(n.collections, fn);
      walk(n.subdocs, fn);
    }
  }
}

export interface Favourite {
  spaceId: string;
  node: TreeNode;
}

// The bookmarked nodes of every Space: those with a favourite position first by that position,
// then the others in tree order.
export function favourites(spaces: readonly { id: string; roots: readonly TreeNode[]; order: readonly TreeOrderRow[] }[]): Favourite[] {
  const withPos: { f: Favourite; pos: number }[] = [];
  const without: Favourite[] = [];
  for (const s of spaces) {
    const order = new Map(s.order.map((o) => [o.item_key, o]));
    walk(s.roots, (node) => {
      const row = order.get(itemKey(node));
      if (!row?.bookmarked) return;
      if (row.fav_position != null) withPos.push({ f: { spaceId: s.id, node }, pos: row.fav_position });
      else without.push({ spaceId: s.id, node });
    });
  }
  withPos.sort((a, b) => a.pos - b.pos);
  return [...withPos.map((w) => w.f), ...without];
}

// Folder paths of a tree (for the move dialog), the root as ''.
export function folderPaths(nodes: readonly TreeNode[]): string[] {
  const out = [''];
  walk(nodes, (n) => {
    if (n.type === 'folder') out.push(n.path);
  });
  return out;
}

export function findNode(nodes: readonly TreeNode[], pred: (n: TreeNode) => boolean): TreeNode | null {
  let found: TreeNode | null = null;
  walk(nodes, (n) => {
    if (!found && pred(n)) found = n;
  });
  return found;
}
