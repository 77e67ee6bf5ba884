// The Wiki surface's store: the workspace's Spaces and each one's data, the focused Space, the open
// item (document, file, collection, folder view), the document read side (record, backlinks, last
// editor, types), the item actions with moves and their undo, and the Wiki's part of navigation.
import { invoke as bridgeInvoke, subscribe as bridgeSubscribe } from '../lib/bridge';
import { humanizeError } from '../lib/errors';
import { getItem, setItem } from '../lib/storage';
import { isUnavailable, Store } from '../lib/store';
import type { Nav } from '../nav/nav';
import type { Description, Location, WikiLoc } from '../nav/places';
import { WikiPrefs } from './prefs';
import {
  type CollectionRow,
  type DocRow,
  EMPTY_DATA,
  type SpaceData,
  type SpaceEntry,
  type SpaceRow,
  type TreeNode,
  buildTree,
  itemKey,
  nodePath,
  orderSpaces,
} from './tree';

export interface WikiContext {
  workspace_id: string;
  project_id: string;
  project_name: string;
}

export interface PropDef {
  name: string;
  type: string;
  options?: { value: string; color?: string }[];
  required?: boolean;
}
export interface DocRecord {
  doc_id: string;
  rel_path: string;
  title: string;
  body: string;
  props: PropDef[];
  prop_data: Record<string, unknown>;
  type: string;
  icon: string | null;
  icon_color: string | null;
  archived: boolean;
  save_base?: string;
}
export interface Backlink {
  src_doc_id: string;
  src_title?: string | null;
  rel_path: string;
  project_id: string;
  project_name?: string;
  context?: string | null;
  prop_key?: string | null;
}
export interface DocType {
  slug: string;
  name: string;
  props?: PropDef[];
}

export type OpenItem =
  | { kind: 'folder'; path: string }
  | { kind: 'doc'; relPath: string }
  | { kind: 'file'; relPath: string }
  | { kind: 'coll'; relPath: string }
  | { kind: 'home' };

export type FolderTab = 'all' | 'apps' | 'meetings' | 'archive';

export interface DocView {
  status: 'loading' | 'ready' | 'error';
  record?: DocRecord;
  error?: string;
  backlinks?: Backlink[];
  editor?: { author?: string | null; email?: string | null; timestamp?: string | number | null } | null;
  fullWidth?: boolean;
}

export interface MoveToast {
  verb: 'moved' | 'added';
  target: string;
  open: () => void;
  undo: () => void;
}

export interface WikiState {
  status: 'loading' | 'ready' | 'no-org' | 'unavailable' | 'error';
  error?: string;
  context: WikiContext | null;
  spaces: SpaceEntry[];
  focused: string | null;
  data: Record<string, SpaceData>;
  loaded: Record<string, boolean>;
  open: OpenItem;
  tab: FolderTab;
  doc: DocView | null;
  types: Record<string, DocType[]>;
  toast: MoveToast | null;
  actionError: string | null;
  pendingMove: { count: number; resolve: (go: boolean) => void } | null;
  docsUnavailable: boolean;
}

type Invoke = <T = unknown>(cmd: string, args?: Record<string, unknown>) => Promise<T>;

export interface WikiDeps {
  invoke?: Invoke;
  subscribe?: typeof bridgeSubscribe;
  nav?: Nav | null;
  prefs?: WikiPrefs;
  setTimer?: (fn: () => void, ms: number) => unknown;
  clearTimer?: (h: unknown) => void;
  label?: string;
}

const lastSeg = (p: string) => p.split('/').filter(Boolean).pop() ?? '';
const dirOf = (p: string) => (p.includes('/') ? p.slice(0, p.lastIndexOf('/')) : '');
const join = (dir: string, name: string) => (dir ? `${dir}/${name}` : name);
const TOAST_MS = 8_000;


// The workspace start-up command's answer when the back end has nobody signed in to open the
// Personal Space for.
function needsSignIn(e: unknown): boolean {
  return /sign in to open your Personal space/i.test(String(e));
}

export class WikiStore extends Store<WikiState> {
  readonly prefs: WikiPrefs;
  readonly call: Invoke;
  private readonly nav: Nav | null;
  private seq = 0;
  private docSeq = 0;
  private toastTimer: unknown = null;
  private readonly reloadTimers = new Map<string, unknown>();
  private unsubs: (() => void)[] = [];
  private started = false;

  constructor(private readonly deps: WikiDeps = {}) {
    super({
      status: 'loading',
      context: null,
      spaces: [],
      focused: null,
      data: {},
      loaded: {},
      open: { kind: 'folder', path: '' },
      tab: 'all',
      doc: null,
      types: {},
      toast: null,
      actionError: null,
      pendingMove: null,
      docsUnavailable: false,
    });
    this.call = deps.invoke ?? (bridgeInvoke as Invoke);
    this.nav = deps.nav ?? null;
    this.prefs = deps.prefs ?? new WikiPrefs({ invoke: (c, a) => this.call(c, a) });
  }

  private timer(fn: () => void, ms: number) {
    return (this.deps.setTimer ?? setTimeout)(fn, ms);
  }
  private clear(h: unknown) {
    if (h != null) (this.deps.clearTimer ?? ((x: unknown) => clearTimeout(x as number)))(h);
  }

  // ---- start and Spaces -------------------------------------------------------------------

  async start(): Promise<void> {
    if (this.started) return;
    this.started = true;
    this.nav?.register('wiki', {
      getLoc: () => this.location(),
      applyLoc: (l) => this.applyLoc(l),
      describe: (l) => this.describe(l),
    });
    const sub = this.deps.subscribe ?? bridgeSubscribe;
    this.unsubs.push(
      sub('spaces://changed', () => void this.reconcile()),
      sub<{ project_id?: string }>('file-changed', (p) => this.spaceChanged(p?.project_id, 'files')),
      sub<{ project_id?: string }>('files-changed', (p) => this.spaceChanged(p?.project_id, 'files')),
      sub<{ project_id?: string; source?: string }>('doc-saved', (p) => {
        if (p?.source !== (this.deps.label ?? 'main')) this.spaceChanged(p?.project_id, 'saved');
      }),
      sub<{ project_id?: string; rel_path?: string }>('doc-deleted', (p) => {
        const open = this.state.open;
        if (p?.project_id === this.state.focused && open.kind === 'doc' && open.relPath === p?.rel_path)
          this.openFolder(dirOf(open.relPath));
      }),
      sub('session://restored', () => this.prefs.sessionRestored()),
    );
    if (typeof window !== 'undefined') {
      const hydrated = (e: Event) => {
        const ids = (e as CustomEvent<unknown>).detail;
        if (!Array.isArray(ids)) return;
        for (const id of ids) if (typeof id === 'string' && this.space(id)) void this.loadSpace(id, id === this.state.focused ? ['order'] : undefined);
      };
      const newDoc = () => void this.createDoc(this.state.open.kind === 'folder' ? this.state.open.path : '');
      window.addEventListener('halvo:favorites-hydrated', hydrated);
      window.addEventListener('halvo:new-doc', newDoc);
      this.unsubs.push(
        () => window.removeEventListener('halvo:favorites-hydrated', hydrated),
        () => window.removeEventListener('halvo:new-doc', newDoc),
      );
    }
    try {
      await this.call('ensure_local_identity').catch((e) => {
        if (!isUnavailable(e)) throw e;
      });
      const orgs = await this.call<{ id: string }[]>('list_organizations');
      if (!Array.isArray(orgs) || orgs.length === 0) return this.set({ status: 'no-org' });
      let ctx: WikiContext;
      try {
        ctx = await this.call<WikiContext>('ensure_wiki_context', { organizationId: orgs[0].id });
      } catch (e) {
        if (!isUnavailable(e) && !needsSignIn(e)) throw e;
        try {
          ctx = await this.localContext(orgs[0].id);
        } catch (local) {
          // Nothing recorded here either: the command's own sentence says what to do.
          throw isUnavailable(e) ? local : e;
        }
      }
      const personal: SpaceEntry = { id: ctx.project_id, kind: 'personal', name: 'Personal', homeProjectId: null, isPrivate: true };
      this.set({ context: ctx, focused: ctx.project_id, spaces: [personal], status: 'ready' });
      // Recent places belong to the workspace; until it is known the list stays empty.
      this.nav?.bindRecents(ctx.workspace_id);
      await this.loadSpace(ctx.project_id);
      await this.reconcile();
      const stored = this.storedFocus();
      if (stored && stored !== this.state.focused && this.state.spaces.some((s) => s.id === stored)) this.switchSpace(stored);
    } catch (e) {
      if (isUnavailable(e)) this.set({ status: 'unavailable' });
      else this.set({ status: 'error', error: humanizeError(e) });
    }
  }

  // Without the workspace start-up command, or while the back end holds no session to open the
  // Personal Space with, the workspace and Spaces already recorded on this computer stand in (read
  // only: nothing is created).
  private async localContext(organizationId: string): Promise<WikiContext> {
    const workspaces = await this.call<{ id: string }[]>('list_workspaces', { organizationId });
    const ws = Array.isArray(workspaces) ? workspaces[0] : undefined;
    if (!ws) throw 'ensure_wiki_context: not available in this build';
    const rows = await this.projectRows(ws.id);
    const personal = rows.find((r) => r.kind === 'personal') ?? rows[0];
    if (!personal) throw 'ensure_wiki_context: not available in this build';
    return { workspace_id: ws.id, project_id: personal.project_id, project_name: personal.name };
  }

  private async projectRows(workspaceId: string): Promise<SpaceRow[]> {
    const projects = await this.call<{ id: string; name: string; space_kind?: string | null }[]>('list_projects', { workspaceId });
    return (Array.isArray(projects) ? projects : []).map((p) => ({ project_id: p.id, kind: p.space_kind ?? 'project', name: p.name }));
  }

  stop(): void {
    this.unsubs.forEach((u) => u());
    this.unsubs = [];
  }

  private storedFocus(): string | null {
    try {
      const v = JSON.parse(getItem('wiki:sections') ?? 'null');
      return v && typeof v.focused === 'string' ? v.focused : null;
    } catch {
      return null;
    }
  }

  async reconcile(): Promise<void> {
    const ctx = this.state.context;
    if (!ctx) return;
    let rows: SpaceRow[];
    try {
      rows = await this.call<SpaceRow[]>('reconcile_spaces', { workspaceId: ctx.workspace_id, personalProjectId: ctx.project_id });
    } catch (e) {
      // Without the roster command, the Spaces recorded on this computer stand in.
      if (!isUnavailable(e)) {
        console.warn('space reconcile failed', e);
        return;
      }
      // Without the Spaces reconcile in this build, the Spaces already recorded on this computer
      // stand in, whether the context came from the workspace start-up command or from them.
      try {
        rows = await this.projectRows(ctx.workspace_id);
      } catch {
        return;
      }
    }
    if (!Array.isArray(rows)) return;
    if (!rows.some((r) => r.project_id === ctx.project_id)) rows = [{ project_id: ctx.project_id, kind: 'personal', name: 'Personal' }, ...rows];
    const spaces = orderSpaces(rows);
    const ids = new Set(spaces.map((s) => s.id));
    const data = Object.fromEntries(Object.entries(this.state.data).filter(([k]) => ids.has(k)));
    this.set({ spaces, data });
    for (const s of spaces) if (!this.state.loaded[s.id]) void this.loadSpace(s.id);
  }

  switchSpace(id: string): void {
    if (id === this.state.focused) return;
    setItem('wiki:sections', JSON.stringify({ focused: id }));
    this.set({ focused: id, open: { kind: 'folder', path: '' }, doc: null });
    void this.loadSpace(id);
  }

  async loadSpace(id: string, parts: readonly (keyof SpaceData)[] = ['docs', 'collections', 'folders', 'order', 'files']): Promise<void> {
    const seq = ++this.seq;
    const cmds: Record<keyof SpaceData, string> = {
      docs: 'list_docs',
      collections: 'list_collections',
      folders: 'list_folder_appearance',
      order: 'list_tree_order',
      files: 'list_files',
    };
    let docsUnavailable = this.state.docsUnavailable;
    const answers = await Promise.all(
      parts.map((p) =>
        this.call<unknown[]>(cmds[p], { projectId: id }).then(
          (v) => (Array.isArray(v) ? v : []),
          (e) => {
            if (p === 'docs' && isUnavailable(e)) docsUnavailable = true;
            return null;
          },
        ),
      ),
    );
    // A newer load of the focused Space wins; other Spaces' loads always apply.
    if (id === this.state.focused && seq !== this.seq && parts.length === 5) return;
    const prev = this.state.data[id] ?? EMPTY_DATA;
    const next: SpaceData = { ...prev };
    parts.forEach((p, i) => {
      if (answers[i]) (next as unknown as Record<string, unknown[]>)[p] = answers[i]!;
    });
    this.set({ data: { ...this.state.data, [id]: next }, loaded: { ...this.state.loaded, [id]: true }, docsUnavailable });
  }

  private spaceChanged(id: string | undefined, why: 'files' | 'saved'): void {
    if (!id || !this.state.spaces.some((s) => s.id === id)) return;
    const focused = id === this.state.focused;
    const parts: (keyof SpaceData)[] = focused ? (why === 'files' ? ['docs', 'collections', 'files'] : ['docs']) : ['docs', 'collections', 'folders', 'order', 'files'];
    this.clear(this.reloadTimers.get(id));
    this.reloadTimers.set(
      id,
      this.timer(() => {
        this.reloadTimers.delete(id);
        void this.loadSpace(id, parts);
      }, focused ? 500 : 800),
    );
  }

  // ---- trees ---------------------------------------------------------------------------------

  space(id: string | null | undefined): SpaceEntry | undefined {
    return this.state.spaces.find((s) => s.id === id);
  }

  tree(id: string) {
    return buildTree(this.state.data[id] ?? EMPTY_DATA, this.prefs.sortMode(id), this.space(id)?.kind);
  }

  // ---- opening items -------------------------------------------------------------------------

  private recordLoc(): void {
    const loc = this.location();
    if (loc) this.nav?.record(loc);
  }

  openFolder(path: string, record = true): void {
    this.set({ open: { kind: 'folder', path }, doc: null, tab: 'all' });
    if (record) this.recordLoc();
  }

  openHome(record = true): void {
    this.set({ open: { kind: 'home' }, doc: null, tab: 'all' });
    if (record) this.recordLoc();
  }

  setTab(tab: FolderTab): void {
    this.set({ tab, open: this.state.open.kind === 'folder' || this.state.open.kind === 'home' ? this.state.open : { kind: 'folder', path: '' }, doc: null });
  }

  openFile(relPath: string, record = true): void {
    this.set({ open: { kind: 'file', relPath }, doc: null });
    if (record) this.recordLoc();
  }

  openCollection(relPath: string, record = true): void {
    this.set({ open: { kind: 'coll', relPath }, doc: null });
    if (record) this.recordLoc();
  }

  // Opens an item of any Space: another Space is focused first.
  openIn(spaceId: string, kind: 'doc' | 'file' | 'coll' | 'folder', path: string): void {
    if (spaceId !== this.state.focused) this.switchSpace(spaceId);
    if (kind === 'doc') void this.openDoc(path);
    else if (kind === 'file') this.openFile(path);
    else if (kind === 'coll') this.openCollection(path);
    else this.openFolder(path);
  }

  async openDoc(relPath: string, record = true): Promise<void> {
    const space = this.state.focused;
    if (!space) return;
    const my = ++this.docSeq;
    const previous = this.state.open.kind === 'doc' ? this.state.open.relPath : null;
    this.set({ open: { kind: 'doc', relPath }, doc: { status: 'loading' }, actionError: null });
    if (record) this.recordLoc();
    let rec: DocRecord;
    try {
      rec = await this.call<DocRecord>('read_doc', { projectId: space, relPath });
    } catch (e) {
      if (my !== this.docSeq) return;
      // A moved document: the same id at another path opens there.
      const oldId = this.state.data[space]?.docs.find((d) => d.rel_path === relPath)?.doc_id;
      try {
        const docs = await this.call<DocRow[]>('list_docs', { projectId: space });
        const moved = oldId ? docs.find((d) => d.doc_id === oldId && d.rel_path !== relPath) : undefined;
        this.set({ data: { ...this.state.data, [space]: { ...(this.state.data[space] ?? EMPTY_DATA), docs } } });
        if (moved && my === this.docSeq) return this.openDoc(moved.rel_path, false);
      } catch {
        /* the first error is the one to show */
      }
      if (my !== this.docSeq) return;
      if (String(e).includes('halvo:doc-deleted')) return this.openFolder(dirOf(relPath), false);
      this.set({ doc: { status: 'error', error: isUnavailable(e) ? undefined : humanizeError(e) } });
      return;
    }
    if (my !== this.docSeq) return;
    const order = this.state.data[space]?.order ?? [];
    this.set({ doc: { status: 'ready', record: rec, fullWidth: order.some((o) => o.item_key === `doc:${rec.doc_id}` && o.full_width) } });
    if (previous !== rec.rel_path) this.prefs.pushWikiRecent(space, rec.rel_path);
    const patch = (p: Partial<DocView>) => {
      if (my === this.docSeq && this.state.doc) this.set({ doc: { ...this.state.doc, ...p } });
    };
    if (rec.doc_id)
      this.call<Backlink[]>('list_backlinks', { projectId: space, docId: rec.doc_id }).then(
        (b) => patch({ backlinks: Array.isArray(b) ? b : [] }),
        () => patch({ backlinks: [] }),
      );
    this.call<DocView['editor']>('doc_last_editor', { projectId: space, relPath: rec.rel_path }).then(
      (ed) => patch({ editor: ed ?? null }),
      () => {},
    );
    if (!this.state.types[space])
      this.call<DocType[]>('list_types', { projectId: space }).then(
        (ts) => this.set({ types: { ...this.state.types, [space]: Array.isArray(ts) ? ts : [] } }),
        () => {},
      );
  }

  // ---- navigation ------------------------------------------------------------------------------

  location(): Location | null {
    const space = this.state.focused;
    if (!space) return null;
    const o = this.state.open;
    let loc: WikiLoc;
    if (o.kind === 'home') loc = { kind: 'sections', spaceId: space };
    else if (o.kind === 'folder') loc = { kind: 'drive', spaceId: space, path: o.path };
    else loc = { kind: o.kind, spaceId: space, path: o.relPath };
    return { section: 'wiki', loc };
  }

  applyLoc(l: Location): void {
    if (l.section !== 'wiki') return;
    const w = l.loc;
    if (w.spaceId && w.spaceId !== this.state.focused && this.space(w.spaceId)) this.switchSpace(w.spaceId);
    if (w.kind === 'sections') return this.openHome(false);
    if (w.kind === 'record') return;
    const path = (w as { path: string }).path;
    if (w.kind === 'doc') void this.openDoc(path, false);
    else if (w.kind === 'file') this.openFile(path, false);
    else if (w.kind === 'coll') this.openCollection(path, false);
    else this.openFolder(path, false);
  }

  describe(l: Location): Description {
    if (l.section !== 'wiki') return undefined;
    const w = l.loc;
    if (w.kind === 'record' || (w.spaceId && w.spaceId !== this.state.focused)) return undefined;
    const space = this.space(w.spaceId ?? this.state.focused);
    const context = space?.name;
    if (w.kind === 'doc') {
      const path = (w as { path: string }).path;
      const rec = this.state.doc?.record;
      const title = rec && rec.rel_path === path ? rec.title : this.state.data[space?.id ?? '']?.docs.find((d) => d.rel_path === path)?.title;
      return { ...(title ? { title } : {}), context };
    }
    if (w.kind === 'coll') {
      const path = (w as { path: string }).path;
      const name = this.state.data[space?.id ?? '']?.collections.find((c: CollectionRow) => c.rel_path === path)?.name;
      return { ...(name ? { title: name } : {}), context };
    }
    return context ? { context } : undefined;
  }

  // A "halvo://doc/" link copied from a document menu: accepted only for the project open in the
  // Wiki. Answers the text to show when it cannot be opened.
  openDeepLink(url: string): string | null {
    const m = /^halvo:\/\/doc\/([0-9a-fA-F-]{36})\/([0-9A-HJKMNP-TV-Za-hjkmnp-tv-z]{26})\/?$/.exec(url.trim());
    if (!m) return null;
    const [, project, id] = m;
    if (project.toLowerCase() !== (this.state.focused ?? '').toLowerCase()) return 'wiki.linkOtherProject';
    const doc = this.state.data[this.state.focused!]?.docs.find((d) => d.doc_id.toUpperCase() === id.toUpperCase());
    if (!doc) return 'wiki.linkMovedOrDeleted';
    void this.openDoc(doc.rel_path);
    return null;
  }

  // ---- actions ---------------------------------------------------------------------------------

  fail(e: unknown): void {
    this.set({ actionError: humanizeError(e) });
  }
  dismissError(): void {
    this.set({ actionError: null });
  }

  setSortMode(space: string, mode: Parameters<WikiPrefs['setWikiSortMode']>[1]): void {
    this.prefs.setWikiSortMode(space, mode);
  }

  async toggleBookmark(space: string, node: TreeNode): Promise<void> {
    const key = itemKey(node);
    const on = !(this.state.data[space]?.order.find((o) => o.item_key === key)?.bookmarked ?? false);
    try {
      await this.call('set_bookmark', { projectId: space, itemKey: key, bookmarked: on });
      await this.loadSpace(space, ['order']);
      this.prefs.pushWikiFavorites(space);
    } catch (e) {
      this.fail(e);
    }
  }

  async rename(space: string, node: TreeNode, newName: string): Promise<void> {
    const name = newName.trim();
    if (!name) return;
    try {
      if (node.type === 'doc') {
        const rec = await this.call<DocRecord>('rename_doc', { projectId: space, relPath: node.relPath, newTitle: name });
        await this.loadSpace(space);
        const o = this.state.open;
        if (o.kind === 'doc' && o.relPath === node.relPath && rec?.rel_path) void this.openDoc(rec.rel_path, false);
      } else if (node.type === 'folder') {
        const to = join(dirOf(node.path), name);
        if (to === node.path) return;
        await this.call('rename_folder', { projectId: space, fromDir: node.path, toDir: to });
        this.prefs.rekeyWikiExpanded(space, node.path, to);
        this.followFolder(node.path, to);
        await this.loadSpace(space);
      } else if (node.type === 'file') {
        const final = await this.call<string>('move_file', { projectId: space, fromRel: node.relPath, toRel: join(dirOf(node.relPath), name) });
        await this.loadSpace(space);
        const o = this.state.open;
        if (o.kind === 'file' && o.relPath === node.relPath) this.openFile(final, false);
      }
    } catch (e) {
      this.fail(e);
      void this.loadSpace(space);
    }
  }

  // Open items below a renamed folder follow it.
  private followFolder(from: string, to: string): void {
    const o = this.state.open;
    if (o.kind === 'home') return;
    const p = o.kind === 'folder' ? o.path : o.relPath;
    if (p !== from && !p.startsWith(`${from}/`)) return;
    const moved = to + p.slice(from.length);
    if (o.kind === 'doc') void this.openDoc(moved, false);
    else if (o.kind === 'folder') this.set({ open: { kind: 'folder', path: moved } });
    else this.set({ open: { ...o, relPath: moved } });
  }

  // Moves an item inside its Space or into a folder of another Space, then offers Open and Undo.
  async move(fromSpace: string, node: TreeNode, toSpace: string, toDir: string, opts: { undo?: boolean } = {}): Promise<void> {
    const path = nodePath(node);
    if (path.split('/').includes('_inline')) return;
    const kind = node.type;
    if (kind === 'collection') return;
    try {
      let finalSpace = fromSpace;
      let finalPath: string;
      if (fromSpace === toSpace) {
        const target = join(toDir, lastSeg(path));
        if (kind === 'folder' && (toDir === path || toDir.startsWith(`${path}/`) || target === path)) return;
        if (target === path) return;
        finalPath = await this.moveWithin(fromSpace, kind, path, target, !opts.undo);
      } else {
        if (kind === 'doc' && !opts.undo) {
          const check = await this.call<{ outgoing?: number; backlinks?: number }>('doc_move_precheck', { projectId: fromSpace, relPath: path }).catch(() => null);
          const count = (check?.outgoing ?? 0) + (check?.backlinks ?? 0);
          if (count > 0 && !(await this.askMove(count))) return;
        }
        const res = await this.call<{ project_id: string; rel_path: string }>('move_to_space', { fromProjectId: fromSpace, relPath: path, toProjectId: toSpace });
        finalSpace = res?.project_id ?? toSpace;
        finalPath = res?.rel_path ?? lastSeg(path);
        if (toDir && dirOf(finalPath) !== toDir) finalPath = await this.moveWithin(finalSpace, kind, finalPath, join(toDir, lastSeg(finalPath)), false);
        const o = this.state.open;
        if (fromSpace === this.state.focused && o.kind !== 'home' && (o.kind === 'folder' ? o.path : o.relPath).startsWith(path)) this.openFolder(dirOf(path), false);
        void this.loadSpace(toSpace);
      }
      await this.loadSpace(fromSpace);
      if (opts.undo) return this.set({ toast: null });
      const back = { space: fromSpace, dir: dirOf(path) };
      const movedNode = { ...node, ...(kind === 'folder' ? { path: finalPath } : { relPath: finalPath }) } as TreeNode;
      const targetName = toDir ? lastSeg(toDir) : (this.space(finalSpace)?.name ?? '');
      this.showToast({
        verb: 'moved',
        target: targetName,
        open: () => this.openIn(finalSpace, kind, finalPath),
        undo: () => void this.move(finalSpace, movedNode, back.space, back.dir, { undo: true }),
      });
    } catch (e) {
      this.fail(e);
      void this.loadSpace(fromSpace);
    }
  }

  private async moveWithin(space: string, kind: TreeNode['type'], from: string, to: string, rekey: boolean): Promise<string> {
    if (kind === 'folder') {
      await this.call('rename_folder', { projectId: space, fromDir: from, toDir: to });
      if (rekey) this.prefs.rekeyWikiExpanded(space, from, to);
      if (space === this.state.focused) this.followFolder(from, to);
      return to;
    }
    const final = await this.call<string>(kind === 'doc' ? 'move_doc' : 'move_file', { projectId: space, fromRel: from, toRel: to });
    const moved = typeof final === 'string' && final ? final : to;
    const o = this.state.open;
    if (space === this.state.focused && o.kind !== 'home' && o.kind !== 'folder' && o.relPath === from) {
      if (o.kind === 'doc') void this.openDoc(moved, false);
      else this.set({ open: { ...o, relPath: moved } });
    }
    return moved;
  }

  private askMove(count: number): Promise<boolean> {
    return new Promise((resolve) =>
      this.set({
        pendingMove: {
          count,
          resolve: (go) => {
            this.set({ pendingMove: null });
            resolve(go);
          },
        },
      }),
    );
  }

  private showToast(t: MoveToast): void {
    this.clear(this.toastTimer);
    this.set({ toast: t });
    this.toastTimer = this.timer(() => this.set({ toast: null }), TOAST_MS);
  }
  dismissToast(): void {
    this.clear(this.toastTimer);
    this.set({ toast: null });
  }

  async createDoc(dirRel: string): Promise<void> {
    const space = this.state.focused;
    if (!space) return;
    try {
      const rec = await this.call<DocRecord>('create_doc', { projectId: space, dirRel, title: 'New document' });
      await this.loadSpace(space);
      if (rec?.rel_path) await this.openDoc(rec.rel_path);
    } catch (e) {
      this.fail(e);
    }
  }
}
