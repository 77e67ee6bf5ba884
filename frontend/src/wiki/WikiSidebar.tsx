// The Wiki section's sidebar: the folder-view entries, the favourites, the root Space's tree and the
// stack of the other Spaces, each tree with its sort menu; item menus with rename, move, bookmark.
import { useMemo, useState, useSyncExternalStore } from 'react';
import { hasIcon, Icon } from '../frame/Icon';
import { iconColor } from './appearance';
import { t } from '../lib/i18n';
import { useStore } from '../lib/store';
import { ItemMenu } from './ItemMenu';
import { SpaceMenu } from './SpaceMenu';
import type { WikiStore } from './store';
import { type SpaceSync, syncNotice } from './sync';
import { type SpaceEntry, type TreeNode, GROUP_KEY, SORT_MODES, favourites, homeFolder, itemKey, nodeName, nodePath, spaceRoot } from './tree';

export function usePrefs(store: WikiStore) {
  return useSyncExternalStore(store.prefs.subscribe, store.prefs.getVersion);
}

export function nodeIcon(n: TreeNode): string {
  if ((n.type === 'folder' || n.type === 'doc') && hasIcon(n.icon)) return n.icon!;
  return n.type === 'folder' ? 'folder' : n.type === 'doc' ? 'doc' : n.type;
}

// The node's icon in its colour.
export function NodeIcon({ node, size }: { node: TreeNode; size?: number }) {
  const color = node.type === 'folder' || node.type === 'doc' ? iconColor(node.iconColor) : undefined;
  return (
    <span className="node-icon" style={color ? { color } : undefined}>
      <Icon name={nodeIcon(node)} size={size} />
    </span>
  );
}

// The focused Space's sync line: conflicts waiting for review, or versions kept side by side.
function SyncLine({ sync, store }: { sync: SpaceSync; store: WikiStore }) {
  const st = useStore(sync);
  const notice = syncNotice(st.status);
  if (!notice) return null;
  const first = st.conflicted[0];
  return (
    <div className="sync-line small pad" role="status">
      <span>{t(notice.key, { count: notice.count })}</span>{' '}
      {first && st.space && (
        <button type="button" className="link" onClick={() => store.openIn(st.space!, /\.md$/i.test(first) ? 'doc' : 'file', first)}>
          {t('wiki.sync.review')}
        </button>
      )}
    </div>
  );
}

export function WikiSidebar({ store, sync }: { store: WikiStore; sync?: SpaceSync }) {
  const s = useStore(store);
  usePrefs(store);
  const { root, stack } = spaceRoot(s.spaces);
  const favs = useMemo(
    () => favourites(s.spaces.map((sp) => ({ id: sp.id, roots: store.tree(sp.id).roots, order: s.data[sp.id]?.order ?? [] }))),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [s.spaces, s.data, store.prefs.getVersion()],
  );
  const open = store.prefs.spacesExpanded();

  if (s.status === 'loading') return <p className="muted pad loading">{t('frame.loading')}</p>;
  if (s.status === 'no-org') return <p className="muted pad empty-state">{t('wiki.signInToSee')}</p>;
  if (s.status === 'unavailable') return <p className="muted pad empty-state">{t('wiki.notInThisBuild')}</p>;
  if (s.status === 'error')
    return (
      <p className="error pad" role="alert">
        {s.error}
      </p>
    );
  const groupOpen = open[GROUP_KEY] !== false;
  const personal = s.spaces.find((sp) => sp.kind === 'personal');
  // Arrow keys walk the visible tree rows; Right and Left open and close the focused row.
  const onKeyDown = (e: React.KeyboardEvent<HTMLDivElement>) => {
    const el = e.target as HTMLElement;
    if (!el.classList.contains('tree-label')) return;
    const all = [...e.currentTarget.querySelectorAll<HTMLElement>('.tree-label')];
    const i = all.indexOf(el);
    const row = el.closest('li');
    const expanded = row?.getAttribute('aria-expanded');
    if (e.key === 'ArrowDown') all[i + 1]?.focus();
    else if (e.key === 'ArrowUp') all[i - 1]?.focus();
    else if ((e.key === 'ArrowRight' && expanded === 'false') || (e.key === 'ArrowLeft' && expanded === 'true'))
      el.parentElement?.querySelector<HTMLButtonElement>('.chev-btn')?.click();
    else return;
    e.preventDefault();
  };
  return (
    <div className="wiki-sidebar" onKeyDown={onKeyDown}>
      <ul className="plain-list entries">
        {(['all', 'apps', 'archive'] as const).map((tab) => (
          <li key={tab}>
            <button
              type="button"
              className={`row-btn${s.tab === tab && (tab !== 'all' || s.open.kind === 'home' || (s.open.kind === 'folder' && s.open.path === '' && s.spaces.length <= 1)) ? ' active' : ''}`}
              onClick={() => {
                store.setTab(tab);
                if (tab === 'all') {
                  // With several Spaces, Explore starts on the company's Spaces at a glance.
                  if (s.spaces.length > 1 && root && root.kind === 'general') {
                    store.switchSpace(root.id);
                    store.openHome();
                  } else store.openFolder('');
                }
              }}
            >
              <Icon name={tab === 'all' ? 'wiki' : tab === 'apps' ? 'grid' : 'archive'} />
              <span>{t(`wiki.tabs.${tab}`)}</span>
            </button>
          </li>
        ))}
        {personal && personal !== root && (
          <li>
            <button
              type="button"
              className={`row-btn${s.focused === personal.id && s.open.kind === 'folder' && s.open.path === '' && s.tab === 'all' ? ' active' : ''}`}
              onClick={() => {
                store.switchSpace(personal.id);
                store.setTab('all');
                store.openFolder('');
              }}
            >
              <Icon name="lock" />
              <span>{t('wiki.personal')}</span>
            </button>
          </li>
        )}
      </ul>
      {sync && <SyncLine sync={sync} store={store} />}
      {s.actionError && (
        <div className="error small pad action-error" role="alert">
          {s.actionError}{' '}
          <button type="button" className="link" onClick={() => store.dismissError()}>
            {t('frame.dismiss')}
          </button>
        </div>
      )}
      {favs.length > 0 && (
        <section aria-label={t('wiki.favorites')}>
          <h3 className="group-title">{t('wiki.favorites')}</h3>
          <ul className="plain-list tree">
            {favs.map((f) => (
              <TreeRow key={`${f.spaceId}:${itemKey(f.node)}`} store={store} spaceId={f.spaceId} node={f.node} depth={0} flat />
            ))}
          </ul>
        </section>
      )}
      {root && <SpaceBlock store={store} space={root} isRoot />}
      {stack.length > 0 && (
        <section className="space-stack">
          <button type="button" className="group-title group-toggle" aria-expanded={groupOpen} onClick={() => store.prefs.setWikiSpaceExpanded(GROUP_KEY, !groupOpen)}>
            <span className={`chev${groupOpen ? ' open' : ''}`}>
              <Icon name="chevron" size={12} />
            </span>
            {t('wiki.spaces')}
          </button>
          {groupOpen && stack.map((sp) => <SpaceBlock key={sp.id} store={store} space={sp} />)}
        </section>
      )}
      <MoveToast store={store} />
      <MoveConfirm store={store} />
    </div>
  );
}

function SpaceBlock({ store, space, isRoot = false }: { store: WikiStore; space: SpaceEntry; isRoot?: boolean }) {
  const s = useStore(store);
  const expanded = store.prefs.spacesExpanded()[space.id] ?? isRoot;
  const focused = s.focused === space.id;
  const built = store.tree(space.id);
  const home = space.kind === 'project' ? homeFolder(built.roots, space.name) : null;
  const roots = home && home.type === 'folder' ? [...home.children, ...built.roots.filter((n) => n !== home)] : built.roots;
  const loaded = s.loaded[space.id];
  return (
    <section className={`space-block${focused ? ' focused' : ''}`} data-space={space.id}>
      <div className="space-head">
        <button type="button" className="icon-btn chev-btn" aria-label={expanded ? t('wiki.collapse') : t('wiki.expand')} aria-expanded={expanded} onClick={() => store.prefs.setWikiSpaceExpanded(space.id, !expanded)}>
          <span className={`chev${expanded ? ' open' : ''}`}>
            <Icon name="chevron" size={12} />
          </span>
        </button>
        <button
          type="button"
          className="row-btn space-name"
          onClick={() => {
            store.switchSpace(space.id);
            store.openFolder('');
          }}
        >
          <Icon name={space.isPrivate ? 'lock' : 'space'} />
          <span className="ellipsis">{space.name}</span>
        </button>
        <label className="sort-select" title={t('wiki.sort')}>
          <span className="visually-hidden">{t('wiki.sort')}</span>
          <select value={store.prefs.sortMode(space.id)} onChange={(e) => store.setSortMode(space.id, e.target.value as (typeof SORT_MODES)[number])}>
            {SORT_MODES.map((m) => (
              <option key={m} value={m}>
                {t(`wiki.sortModes.${m}`)}
              </option>
            ))}
          </select>
        </label>
        <SpaceMenu store={store} spaceId={space.id} homePath={home && home.type === 'folder' ? home.path : ''} />
      </div>
      {expanded && (
        <ul className="plain-list tree" role="tree" aria-label={space.name}>
          {!loaded && <li className="muted small pad loading">{t('frame.loading')}</li>}
          {loaded && roots.length === 0 && <li className="muted small pad empty-state">{s.docsUnavailable ? t('wiki.notInThisBuild') : t('wiki.emptySpace')}</li>}
          {roots.map((n) => (
            <TreeRow key={itemKey(n)} store={store} spaceId={space.id} node={n} depth={0} />
          ))}
        </ul>
      )}
    </section>
  );
}

function TreeRow({ store, spaceId, node, depth, flat = false }: { store: WikiStore; spaceId: string; node: TreeNode; depth: number; flat?: boolean }) {
  const s = useStore(store);
  const [menu, setMenu] = useState(false);
  const path = nodePath(node);
  const children = node.type === 'folder' ? node.children : node.type === 'doc' ? [...node.collections, ...node.subdocs] : [];
  const canExpand = !flat && children.length > 0;
  const expanded = canExpand && store.prefs.isExpanded(spaceId, path);
  const o = s.open;
  const active = s.focused === spaceId && o.kind !== 'home' && (o.kind === 'folder' ? node.type === 'folder' && o.path === path : o.relPath === path && o.kind === (node.type === 'collection' ? 'coll' : node.type));
  const openIt = () => store.openIn(spaceId, node.type === 'collection' ? 'coll' : node.type, path);
  return (
    <li role="treeitem" aria-expanded={canExpand ? expanded : undefined} aria-selected={active}>
      <div className={`tree-row${active ? ' active' : ''}`} style={{ paddingLeft: 4 + depth * 14 }} data-path={path} data-kind={node.type}>
        {canExpand ? (
          <button type="button" className="icon-btn chev-btn" aria-label={expanded ? t('wiki.collapse') : t('wiki.expand')} onClick={() => store.prefs.toggleWikiExpanded(spaceId, path)}>
            <span className={`chev${expanded ? ' open' : ''}`}>
              <Icon name="chevron" size={12} />
            </span>
          </button>
        ) : (
          <span className="chev-space" />
        )}
        <button type="button" className="row-btn tree-label" onClick={openIt} title={path}>
          <NodeIcon node={node} />
          <span className="ellipsis">{nodeName(node) || t('doc.untitled')}</span>
          {node.type === 'doc' && node.conflicted && <span className="dot warn" title={t('wiki.conflicted')} />}
        </button>
        <button type="button" className="icon-btn more-btn" aria-label={t('wiki.itemMenu', { name: nodeName(node) })} aria-haspopup="menu" aria-expanded={menu} onClick={() => setMenu((m) => !m)}>
          <Icon name="more" />
        </button>
      </div>
      {menu && <ItemMenu store={store} spaceId={spaceId} node={node} onClose={() => setMenu(false)} />}
      {expanded && (
        <ul className="plain-list" role="group">
          {children.map((c) => (
            <TreeRow key={itemKey(c)} store={store} spaceId={spaceId} node={c} depth={depth + 1} />
          ))}
        </ul>
      )}
    </li>
  );
}

function MoveToast({ store }: { store: WikiStore }) {
  const { toast } = useStore(store);
  if (!toast) return null;
  return (
    <div className="toast move-toast" role="status">
      <span>
        {t(toast.verb === 'moved' ? 'wiki.movedTo' : 'wiki.addedTo')} <strong>{toast.target}</strong>
      </span>
      <button type="button" className="link" onClick={() => (toast.open(), store.dismissToast())}>
        {t('wiki.open')}
      </button>
      <button type="button" className="link undo" onClick={() => toast.undo()}>
        {t('wiki.undo')}
      </button>
      <button type="button" className="icon-btn" aria-label={t('frame.dismiss')} onClick={() => store.dismissToast()}>
        <Icon name="close" />
      </button>
    </div>
  );
}

function MoveConfirm({ store }: { store: WikiStore }) {
  const { pendingMove } = useStore(store);
  if (!pendingMove) return null;
  return (
    <div className="overlay">
      <div className="dialog" role="alertdialog" aria-modal="true">
        <p>{t('wiki.moveLinks', { count: pendingMove.count })}</p>
        <div className="dialog-buttons">
          <button type="button" onClick={() => pendingMove.resolve(false)}>
            {t('wiki.cancel')}
          </button>
          <button type="button" className="primary" autoFocus onClick={() => pendingMove.resolve(true)}>
            {t('wiki.move')}
          </button>
        </div>
      </div>
    </div>
  );
}
