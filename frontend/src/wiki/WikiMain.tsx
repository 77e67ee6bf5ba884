// The Wiki section's main area: the folder view (Explore with its recent items, search and grid or
// list layout, Apps, Archived), the document page, the file viewer and a collection's place.
import { useEffect, useMemo, useState } from 'react';
import { DocPage } from '../doc/DocPage';
import { FileViewer } from '../doc/FileViewer';
import { focusReporter } from '../frame/focus';
import { Icon } from '../frame/Icon';
import { invokeQuietly } from '../lib/bridge';
import { getItem, setItem } from '../lib/storage';
import { t } from '../lib/i18n';
import { useStore } from '../lib/store';
import { classifyLink, resolveDoc } from './links';
import type { Backlink, WikiStore } from './store';
import { type TreeNode, EMPTY_DATA, favourites, homeFolder, itemKey, nodeName, nodePath, walk } from './tree';
import { NodeIcon, usePrefs } from './WikiSidebar';
import { setArchived, setFullWidth } from './actions';
import { NewFolderForm } from './ItemMenu';

export function followLink(store: WikiStore, href: string): void {
  const s = store.get();
  const target = classifyLink(href);
  if (!target) return;
  if (target.kind === 'external') return invokeQuietly('opener|open_url', { url: target.url });
  if (target.kind === 'space-doc') return store.openIn(target.spaceId, 'doc', target.relPath);
  const order = [s.focused, ...s.spaces.map((x) => x.id).filter((id) => id !== s.focused)].filter((x): x is string => !!x);
  const spaces = order.map((id) => ({ id, root: '', pages: (s.data[id] ?? EMPTY_DATA).docs }));
  if (target.kind === 'file') {
    const p = target.path.replace(/^\/+/, '');
    return store.openIn(s.focused ?? order[0], 'file', p);
  }
  const hit = resolveDoc(target.kind === 'doc-path' ? { path: target.path } : { name: target.name }, spaces);
  if (hit) store.openIn(hit.spaceId, 'doc', hit.relPath);
}

export function WikiMain({ store }: { store: WikiStore }) {
  const s = useStore(store);
  const space = s.focused;
  useEffect(() => {
    const rec = s.doc?.record;
    focusReporter.update({
      docRelPath: s.open.kind === 'doc' ? s.open.relPath : null,
      docTitle: rec?.title ?? null,
      docMode: s.open.kind === 'doc' ? 'rich' : null,
      collectionRelPath: s.open.kind === 'coll' ? s.open.relPath : null,
    });
  }, [s.open, s.doc]);
  if (s.status !== 'ready' || !space)
    return (
      <div className="empty-page">
        <p className="muted empty-state">{s.status === 'loading' ? t('frame.loading') : s.status === 'no-org' ? t('wiki.signInToSee') : s.status === 'error' ? s.error : t('wiki.notInThisBuild')}</p>
      </div>
    );
  const o = s.open;
  if (o.kind === 'doc' && s.doc)
    return (
      <div className="wiki-main scroll">
        <DocPage
          spaceId={space}
          spaceName={(id) => store.space(id)?.name}
          view={s.doc}
          types={s.types[space] ?? []}
          onLink={(href) => followLink(store, href)}
          onBacklink={(b: Backlink) => store.openIn(b.project_id, 'doc', b.rel_path)}
          onFullWidth={(on) => setFullWidth(store, space, s.doc!.record!.doc_id, on)}
        />
      </div>
    );
  if (o.kind === 'file')
    return (
      <div className="wiki-main scroll">
        <FileViewer
          projectId={space}
          relPath={o.relPath}
          row={s.data[space]?.files.find((f) => f.rel_path === o.relPath)}
          onOpenFile={(p) => store.openIn(space, /\.md$/i.test(p) ? 'doc' : 'file', p)}
        />
      </div>
    );
  if (o.kind === 'coll')
    return (
      <div className="wiki-main scroll">
        <div className="empty-page">
          <Icon name="collection" size={32} />
          <h2>{o.relPath.split('/').pop()}</h2>
          <p className="muted empty-state">{t('wiki.collectionSoon')}</p>
        </div>
      </div>
    );
  if (o.kind === 'home' && s.tab === 'all')
    return (
      <div className="wiki-main scroll">
        <SpacesHome store={store} />
      </div>
    );
  return (
    <div className="wiki-main scroll">
      <FolderView store={store} path={o.kind === 'folder' ? o.path : ''} />
    </div>
  );
}

// The company's Spaces at a glance: the General Space's top level and one card per project Space
// with the number of documents in its home folder.
// Explore's lenses over several Spaces: the company's Spaces, the person's own Space (which opens
// its folder) and the favourites; the choice between company and favourites is kept.
type Lens = 'company' | 'favorites';
const LENS_KEY = 'wiki:exploreLens';
const readLens = (): Lens => (getItem(LENS_KEY) === 'favorites' ? 'favorites' : 'company');

function LensBar({ store, lens, onLens }: { store: WikiStore; lens: Lens; onLens: (l: Lens) => void }) {
  const s = useStore(store);
  const personal = s.spaces.find((x) => x.kind === 'personal');
  const pick = (l: Lens) => {
    setItem(LENS_KEY, l);
    onLens(l);
  };
  return (
    <div className="lens-bar" role="tablist" aria-label={t('wiki.lenses.label')}>
      <button type="button" role="tab" aria-selected={lens === 'company'} className={`chip${lens === 'company' ? ' active' : ''}`} onClick={() => pick('company')}>
        {t('wiki.lenses.company')}
      </button>
      {personal && (
        <button type="button" role="tab" aria-selected={false} className="chip" onClick={() => (store.switchSpace(personal.id), store.openFolder(''))}>
          {t('wiki.lenses.personal')}
        </button>
      )}
      <button type="button" role="tab" aria-selected={lens === 'favorites'} className={`chip${lens === 'favorites' ? ' active' : ''}`} onClick={() => pick('favorites')}>
        {t('wiki.lenses.favorites')}
      </button>
    </div>
  );
}

function FavoritesLens({ store }: { store: WikiStore }) {
  const s = useStore(store);
  const favs = favourites(s.spaces.map((sp) => ({ id: sp.id, roots: store.tree(sp.id).roots, order: s.data[sp.id]?.order ?? [] })));
  if (!favs.length) return <p className="muted empty-state">{t('wiki.noFavorites')}</p>;
  return (
    <div className="cards" role="list">
      {favs.map((f) => (
        <button
          key={`${f.spaceId}:${itemKey(f.node)}`}
          type="button"
          role="listitem"
          className="card-item"
          onClick={() => store.openIn(f.spaceId, f.node.type === 'collection' ? 'coll' : f.node.type, nodePath(f.node))}
        >
          <NodeIcon node={f.node} size={22} />
          <span className="ellipsis card-name">{nodeName(f.node) || t('doc.untitled')}</span>
          <span className="muted small">{store.space(f.spaceId)?.name}</span>
        </button>
      ))}
    </div>
  );
}

function SpacesHome({ store }: { store: WikiStore }) {
  const s = useStore(store);
  const [lens, setLens] = useState<Lens>(readLens);
  const general = s.spaces.find((x) => x.kind === 'general');
  const projects = s.spaces.filter((x) => x.kind === 'project');
  const top = general ? store.tree(general.id).roots : [];
  if (lens === 'favorites')
    return (
      <div className="folder-view">
        <LensBar store={store} lens={lens} onLens={setLens} />
        <h1 className="folder-title">{t('wiki.lenses.favorites')}</h1>
        <FavoritesLens store={store} />
      </div>
    );
  return (
    <div className="folder-view">
      <LensBar store={store} lens={lens} onLens={setLens} />
      <h1 className="folder-title">{general?.name ?? t('wiki.spaces')}</h1>
      {top.length > 0 && (
        <div className="cards" role="list">
          {top.map((n) => (
            <button key={itemKey(n)} type="button" role="listitem" className="card-item" onClick={() => store.openIn(general!.id, n.type === 'collection' ? 'coll' : n.type, nodePath(n))}>
              <NodeIcon node={n} size={22} />
              <span className="ellipsis card-name">{nodeName(n)}</span>
            </button>
          ))}
        </div>
      )}
      {projects.length > 0 && (
        <>
          <h3 className="group-title">{t('wiki.spaces')}</h3>
          <div className="cards" role="list">
            {projects.map((sp) => {
              const built = store.tree(sp.id).roots;
              const home = homeFolder(built, sp.name);
              let count = 0;
              walk(home ? [home] : built, (n) => {
                if (n.type === 'doc') count += 1;
              });
              return (
                <button key={sp.id} type="button" role="listitem" className="card-item" onClick={() => (store.switchSpace(sp.id), store.openFolder(''))}>
                  <Icon name={sp.isPrivate ? 'lock' : 'space'} size={22} />
                  <span className="ellipsis card-name">{sp.name}</span>
                  <span className="muted small">{t('wiki.docs', { count })}</span>
                </button>
              );
            })}
          </div>
        </>
      )}
    </div>
  );
}

function FolderView({ store, path }: { store: WikiStore; path: string }) {
  const s = useStore(store);
  usePrefs(store);
  const space = s.focused!;
  const [query, setQuery] = useState('');
  const built = useMemo(() => store.tree(space), [store, space, s.data, store.prefs.getVersion()]); // eslint-disable-line react-hooks/exhaustive-deps
  const layout = store.prefs.driveLayout(space);
  let items: TreeNode[];
  if (s.tab === 'archive') items = built.archived;
  else if (s.tab === 'apps') {
    items = [];
    walk(built.roots, (n) => {
      if (n.type === 'folder' && /(^|\/)apps\/[^/]+$/.test(n.path)) items.push(n);
    });
  } else if (query.trim()) {
    const q = query.trim().toLowerCase();
    items = [];
    walk(built.roots, (n) => {
      if (n.type !== 'folder' && (nodeName(n).toLowerCase().includes(q) || nodePath(n).toLowerCase().includes(q))) items.push(n);
    });
  } else {
    items = built.roots;
    if (path) {
      let found: TreeNode[] | null = null;
      walk(built.roots, (n) => {
        if (n.type === 'folder' && n.path === path) found = n.children;
      });
      items = found ?? [];
    }
  }
  const docs = s.data[space]?.docs ?? [];
  const recent = store.prefs
    .recentDocs()
    .filter((r) => r.spaceId === space && docs.some((d) => d.rel_path === r.relPath))
    .slice(0, 8);
  const crumbs = path ? path.split('/') : [];
  const spaceName = store.space(space)?.name ?? '';
  return (
    <div className="folder-view">
      <header className="folder-head">
        <nav className="crumbs" aria-label={t('wiki.breadcrumb')}>
          <button type="button" className="link" onClick={() => store.openFolder('')}>
            {spaceName}
          </button>
          {crumbs.map((c, i) => (
            <span key={i}>
              {' / '}
              <button type="button" className="link" onClick={() => store.openFolder(crumbs.slice(0, i + 1).join('/'))}>
                {c}
              </button>
            </span>
          ))}
        </nav>
        <span className="grow" />
        <input className="search" type="search" placeholder={t('wiki.search')} aria-label={t('wiki.search')} value={query} onChange={(e) => setQuery(e.target.value)} />
        <div className="segmented" role="group" aria-label={t('wiki.layout')}>
          <button type="button" className={`icon-btn${layout === 'grid' ? ' active' : ''}`} aria-pressed={layout === 'grid'} aria-label={t('wiki.grid')} onClick={() => store.prefs.setWikiDriveLayout(space, 'grid')}>
            <Icon name="grid" />
          </button>
          <button type="button" className={`icon-btn${layout === 'list' ? ' active' : ''}`} aria-pressed={layout === 'list'} aria-label={t('wiki.list')} onClick={() => store.prefs.setWikiDriveLayout(space, 'list')}>
            <Icon name="list" />
          </button>
        </div>
        <NewMenu store={store} space={space} dir={path} />
      </header>
      <h1 className="folder-title">{s.tab === 'all' ? crumbs[crumbs.length - 1] || spaceName : t(`wiki.tabs.${s.tab}`)}</h1>
      {s.tab === 'all' && !path && !query && recent.length >= 2 && (
        <section className="recent-strip" aria-label={t('wiki.recent')}>
          <h3 className="group-title">{t('wiki.recent')}</h3>
          <div className="cards small">
            {recent.map((r) => {
              const d = docs.find((x) => x.rel_path === r.relPath);
              return (
                <button key={r.relPath} type="button" className="card-item" onClick={() => void store.openDoc(r.relPath)}>
                  <Icon name="doc" />
                  <span className="ellipsis">{d?.title?.trim() || r.relPath.split('/').pop()?.replace(/\.md$/i, '')}</span>
                </button>
              );
            })}
          </div>
        </section>
      )}
      {!s.loaded[space] ? (
        <div className="cards">
          {[0, 1, 2].map((i) => (
            <div key={i} className="skeleton card-item" />
          ))}
        </div>
      ) : items.length === 0 ? (
        <div className="empty-page inline">
          {s.docsUnavailable ? (
            <p className="muted empty-state">{t('wiki.notInThisBuild')}</p>
          ) : s.tab === 'all' && !path && !query ? (
            <>
              <button type="button" className="primary" onClick={() => void store.createDoc('')}>
                {t('wiki.createFirst')}
              </button>
              <p className="muted small empty-state">{t('wiki.createFirstLead')}</p>
            </>
          ) : (
            <p className="muted empty-state">{t(s.tab === 'archive' ? 'wiki.nothingArchived' : 'wiki.emptyFolder')}</p>
          )}
        </div>
      ) : (
        <div className={layout === 'grid' ? 'cards' : 'rows'} role="list">
          {items.map((n) => {
            const card = (
              <button
                key={itemKey(n)}
                type="button"
                role={s.tab === 'archive' ? undefined : 'listitem'}
                className="card-item"
                data-kind={n.type}
                onClick={() => store.openIn(space, n.type === 'collection' ? 'coll' : n.type, nodePath(n))}
              >
                <NodeIcon node={n} size={layout === 'grid' ? 22 : 16} />
                <span className="ellipsis card-name">{nodeName(n) || t('doc.untitled')}</span>
                {n.type === 'folder' && <span className="muted small">{t('wiki.items', { count: n.children.length })}</span>}
              </button>
            );
            // Archived items come back from here: the tree no longer shows them.
            return s.tab !== 'archive' ? (
              card
            ) : (
              <div key={itemKey(n)} role="listitem" className="card-wrap">
                {card}
                <button type="button" className="small unarchive" onClick={() => void setArchived(store, space, n, false)}>
                  {t('wiki.unarchive')}
                </button>
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}

// The folder view's "New": a document or a folder in the folder shown.
function NewMenu({ store, space, dir }: { store: WikiStore; space: string; dir: string }) {
  const [open, setOpen] = useState<'menu' | 'folder' | null>(null);
  return (
    <span className="new-menu">
      <button type="button" className="primary small" aria-haspopup="menu" aria-expanded={open === 'menu'} onClick={() => setOpen((o) => (o ? null : 'menu'))}>
        <Icon name="plus" /> {t('wiki.newDoc')}
      </button>
      {open === 'folder' && <NewFolderForm store={store} spaceId={space} parent={dir} onClose={() => setOpen(null)} />}
      {open === 'menu' && (
        <div className="menu" role="menu" onKeyDown={(e) => e.key === 'Escape' && setOpen(null)}>
          <button
            type="button"
            role="menuitem"
            className="menu-item"
            autoFocus
            onClick={() => {
              setOpen(null);
              void store.createDoc(dir);
            }}
          >
            {t('wiki.newDocument')}
          </button>
          <button type="button" role="menuitem" className="menu-item" onClick={() => setOpen('folder')}>
            {t('wiki.newFolder')}
          </button>
        </div>
      )}
    </span>
  );
}
