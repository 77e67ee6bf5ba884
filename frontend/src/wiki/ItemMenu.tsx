// The menu of one tree item: open, rename, move to a folder of any Space, bookmark, open a document
// in its own window and copy its link, new folder, archive, the path actions and delete; with the
// rename, move, new folder and delete dialogs.
import { useEffect, useRef, useState } from 'react';
import { invoke } from '../lib/bridge';
import { t } from '../lib/i18n';
import { useStore } from '../lib/store';
import { openDocWindow } from '../doc/popout';
import { Icon } from '../frame/Icon';
import { changeDocType, createFolder, deleteItem, pathAction, setAppearance, setArchived } from './actions';
import { ICON_CHOICES, ICON_COLORS } from './appearance';
import type { WikiStore } from './store';
import { type TreeNode, folderPaths, itemKey, nodeName, nodePath } from './tree';

export async function copyText(text: string): Promise<void> {
  try {
    await invoke('clipboard|write_text', { text });
    return;
  } catch {
    /* the page's own clipboard is the fallback */
  }
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    /* nothing else to try */
  }
}

export function ItemMenu({ store, spaceId, node, onClose }: { store: WikiStore; spaceId: string; node: TreeNode; onClose: () => void }) {
  const s = useStore(store);
  const [dialog, setDialog] = useState<'rename' | 'move' | 'folder' | 'delete' | 'appearance' | 'type' | null>(null);
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!dialog) ref.current?.querySelector<HTMLButtonElement>('button')?.focus();
  }, [dialog]);
  const bookmarked = s.data[spaceId]?.order.some((o) => o.item_key === itemKey(node) && o.bookmarked) ?? false;
  const inline = nodePath(node).split('/').includes('_inline');
  const archived = store.tree(spaceId).archived.some((n) => itemKey(n) === itemKey(node));
  const run = (fn: () => void) => () => {
    fn();
    onClose();
  };
  if (dialog === 'rename') return <RenameDialog store={store} spaceId={spaceId} node={node} onClose={onClose} />;
  if (dialog === 'move') return <MoveDialog store={store} spaceId={spaceId} node={node} onClose={onClose} />;
  if (dialog === 'folder') return <NewFolderForm store={store} spaceId={spaceId} parent={nodePath(node)} onClose={onClose} />;
  if (dialog === 'delete') return <DeleteDialog store={store} spaceId={spaceId} node={node} onClose={onClose} />;
  if (dialog === 'appearance') return <AppearanceForm store={store} spaceId={spaceId} node={node} onClose={onClose} />;
  if (dialog === 'type' && node.type === 'doc') {
    const types = s.types[spaceId] ?? [];
    const current = s.data[spaceId]?.docs.find((d) => d.rel_path === node.relPath)?.type ?? 'doc';
    return (
      <div className="menu item-menu" role="menu" aria-label={t('doc.noteType')} onKeyDown={(e) => e.key === 'Escape' && onClose()}>
        {[{ slug: 'doc', name: 'Doc' }, ...types.filter((x) => x.slug !== 'doc')].map((ty) => (
          <button
            key={ty.slug}
            type="button"
            role="menuitemradio"
            aria-checked={(current || 'doc') === ty.slug}
            className="menu-item"
            onClick={run(() => void changeDocType(store, spaceId, node.relPath, ty.slug))}
          >
            {ty.name}
          </button>
        ))}
        <button type="button" role="menuitem" className="menu-item muted" onClick={onClose}>
          {t('wiki.cancel')}
        </button>
      </div>
    );
  }
  return (
    <div className="menu item-menu" role="menu" ref={ref} onKeyDown={(e) => e.key === 'Escape' && onClose()}>
      <button type="button" role="menuitem" className="menu-item" onClick={run(() => store.openIn(spaceId, node.type === 'collection' ? 'coll' : node.type, nodePath(node)))}>
        {t('wiki.open')}
      </button>
      {node.type !== 'collection' && (
        <button type="button" role="menuitem" className="menu-item" onClick={() => setDialog('rename')}>
          {t('wiki.rename')}
        </button>
      )}
      {node.type !== 'collection' && !inline && (
        <button type="button" role="menuitem" className="menu-item" onClick={() => setDialog('move')}>
          {t('wiki.moveTo')}
        </button>
      )}
      <button type="button" role="menuitem" className="menu-item" onClick={run(() => void store.toggleBookmark(spaceId, node))}>
        {bookmarked ? t('wiki.unbookmark') : t('wiki.bookmark')}
      </button>
      {node.type === 'doc' && (
        <>
          <button type="button" role="menuitem" className="menu-item" onClick={run(() => openDocWindow(spaceId, node.relPath, node.docId, node.title))}>
            {t('doc.openInNewWindow')}
          </button>
          <button type="button" role="menuitem" className="menu-item" onClick={run(() => void copyText(`halvo://doc/${spaceId}/${node.docId}`))}>
            {t('doc.copyLink')}
          </button>
        </>
      )}
      {node.type === 'folder' && (
        <button type="button" role="menuitem" className="menu-item" onClick={() => setDialog('folder')}>
          {t('wiki.newFolder')}
        </button>
      )}
      {(node.type === 'folder' || node.type === 'doc') && !inline && (
        <button type="button" role="menuitem" className="menu-item" onClick={() => setDialog('appearance')}>
          {t('wiki.appearance')}
        </button>
      )}
      {node.type === 'doc' && (s.types[spaceId]?.length ?? 0) > 0 && (
        <button type="button" role="menuitem" className="menu-item" onClick={() => setDialog('type')}>
          {t('doc.noteType')}
        </button>
      )}
      {!inline && (
        <button type="button" role="menuitem" className="menu-item" onClick={run(() => void setArchived(store, spaceId, node, !archived))}>
          {archived ? t('wiki.unarchive') : t('wiki.archive')}
        </button>
      )}
      {node.type !== 'collection' && (
        <>
          <button type="button" role="menuitem" className="menu-item" onClick={run(() => void pathAction(store, spaceId, node, 'copy'))}>
            {t('doc.copyPath')}
          </button>
          <button type="button" role="menuitem" className="menu-item" onClick={run(() => void pathAction(store, spaceId, node, 'reveal'))}>
            {t('doc.reveal')}
          </button>
        </>
      )}
      {node.type === 'file' && (
        <button type="button" role="menuitem" className="menu-item" onClick={run(() => void pathAction(store, spaceId, node, 'open'))}>
          {t('file.openOutside')}
        </button>
      )}
      {node.type !== 'file' && !inline && (
        <button type="button" role="menuitem" className="menu-item danger" onClick={() => setDialog('delete')}>
          {t('wiki.delete')}
        </button>
      )}
      <button type="button" role="menuitem" className="menu-item muted" onClick={onClose}>
        {t('wiki.cancel')}
      </button>
    </div>
  );
}

export function NewFolderForm({ store, spaceId, parent, onClose }: { store: WikiStore; spaceId: string; parent: string; onClose: () => void }) {
  const [name, setName] = useState('');
  return (
    <form
      className="menu inline-form"
      onSubmit={(e) => {
        e.preventDefault();
        void createFolder(store, spaceId, parent, name);
        onClose();
      }}
      onKeyDown={(e) => e.key === 'Escape' && onClose()}
    >
      <label className="small muted" htmlFor="folder-input">
        {t('wiki.folderName')}
      </label>
      <input id="folder-input" value={name} onChange={(e) => setName(e.target.value)} autoFocus />
      <div className="dialog-buttons">
        <button type="button" onClick={onClose}>
          {t('wiki.cancel')}
        </button>
        <button type="submit" className="primary" disabled={!name.trim() || /[/\\]/.test(name)}>
          {t('wiki.create')}
        </button>
      </div>
    </form>
  );
}

function AppearanceForm({ store, spaceId, node, onClose }: { store: WikiStore; spaceId: string; node: TreeNode; onClose: () => void }) {
  const own = node.type === 'folder' || node.type === 'doc' ? node : null;
  const [icon, setIcon] = useState<string | null>(own?.icon ?? null);
  const [color, setColor] = useState<string | null>(own?.iconColor ?? null);
  return (
    <form
      className="menu inline-form appearance-form"
      aria-label={t('wiki.appearance')}
      onSubmit={(e) => {
        e.preventDefault();
        void setAppearance(store, spaceId, node, icon, color);
        onClose();
      }}
      onKeyDown={(e) => e.key === 'Escape' && onClose()}
    >
      <span className="small muted">{t('wiki.icon')}</span>
      <div className="swatches" role="radiogroup" aria-label={t('wiki.icon')}>
        <button type="button" role="radio" aria-checked={icon === null} className={`swatch${icon === null ? ' active' : ''}`} onClick={() => setIcon(null)}>
          {t('wiki.none')}
        </button>
        {ICON_CHOICES.map((name) => (
          <button key={name} type="button" role="radio" aria-checked={icon === name} aria-label={name} className={`swatch${icon === name ? ' active' : ''}`} onClick={() => setIcon(name)}>
            <Icon name={name} />
          </button>
        ))}
      </div>
      <span className="small muted">{t('wiki.color')}</span>
      <div className="swatches" role="radiogroup" aria-label={t('wiki.color')}>
        <button type="button" role="radio" aria-checked={color === null} className={`swatch${color === null ? ' active' : ''}`} onClick={() => setColor(null)}>
          {t('wiki.none')}
        </button>
        {ICON_COLORS.map(([name, hex]) => (
          <button key={name} type="button" role="radio" aria-checked={color === name} aria-label={name} className={`swatch dot-swatch${color === name ? ' active' : ''}`} onClick={() => setColor(name)}>
            <span className="dot" style={{ background: hex }} />
          </button>
        ))}
      </div>
      <div className="dialog-buttons">
        <button type="button" onClick={onClose}>
          {t('wiki.cancel')}
        </button>
        <button type="submit" className="primary">
          {t('wiki.save')}
        </button>
      </div>
    </form>
  );
}

function DeleteDialog({ store, spaceId, node, onClose }: { store: WikiStore; spaceId: string; node: TreeNode; onClose: () => void }) {
  return (
    <div className="overlay" onClick={onClose}>
      <div className="dialog delete-dialog" role="alertdialog" aria-modal="true" aria-label={t('wiki.deleteTitle', { name: nodeName(node) })} onClick={(e) => e.stopPropagation()} onKeyDown={(e) => e.key === 'Escape' && onClose()}>
        <h2>{t('wiki.deleteTitle', { name: nodeName(node) })}</h2>
        <p className="muted">{t(node.type === 'folder' ? 'wiki.deleteFolderLead' : 'wiki.deleteLead')}</p>
        <div className="dialog-buttons">
          <button type="button" onClick={onClose} autoFocus>
            {t('wiki.cancel')}
          </button>
          <button
            type="button"
            className="primary danger"
            onClick={() => {
              void deleteItem(store, spaceId, node);
              onClose();
            }}
          >
            {t('wiki.delete')}
          </button>
        </div>
      </div>
    </div>
  );
}

function RenameDialog({ store, spaceId, node, onClose }: { store: WikiStore; spaceId: string; node: TreeNode; onClose: () => void }) {
  const [name, setName] = useState(nodeName(node));
  return (
    <form
      className="menu inline-form"
      onSubmit={(e) => {
        e.preventDefault();
        void store.rename(spaceId, node, name);
        onClose();
      }}
      onKeyDown={(e) => e.key === 'Escape' && onClose()}
    >
      <label className="small muted" htmlFor="rename-input">
        {t('wiki.renameLabel')}
      </label>
      <input id="rename-input" value={name} onChange={(e) => setName(e.target.value)} autoFocus />
      <div className="dialog-buttons">
        <button type="button" onClick={onClose}>
          {t('wiki.cancel')}
        </button>
        <button type="submit" className="primary">
          {t('wiki.rename')}
        </button>
      </div>
    </form>
  );
}

function MoveDialog({ store, spaceId, node, onClose }: { store: WikiStore; spaceId: string; node: TreeNode; onClose: () => void }) {
  const s = useStore(store);
  const [target, setTarget] = useState(spaceId);
  const [dir, setDir] = useState('');
  const own = nodePath(node);
  const folders = folderPaths(store.tree(target).roots).filter(
    (p) => !(node.type === 'folder' && target === spaceId && (p === own || p.startsWith(`${own}/`))),
  );
  const here = own.includes('/') ? own.slice(0, own.lastIndexOf('/')) : '';
  return (
    <div className="overlay" onClick={onClose}>
      <form
        className="dialog move-dialog"
        role="dialog"
        aria-modal="true"
        aria-label={t('wiki.moveTitle', { name: nodeName(node) })}
        onClick={(e) => e.stopPropagation()}
        onKeyDown={(e) => e.key === 'Escape' && onClose()}
        onSubmit={(e) => {
          e.preventDefault();
          void store.move(spaceId, node, target, dir);
          onClose();
        }}
      >
        <h2>{t('wiki.moveTitle', { name: nodeName(node) })}</h2>
        {s.spaces.length > 1 && (
          <label className="field">
            <span>{t('wiki.space')}</span>
            <select
              value={target}
              onChange={(e) => {
                setTarget(e.target.value);
                setDir('');
              }}
            >
              {s.spaces.map((sp) => (
                <option key={sp.id} value={sp.id}>
                  {sp.name}
                </option>
              ))}
            </select>
          </label>
        )}
        <fieldset className="folder-pick">
          <legend>{t('wiki.folder')}</legend>
          {folders.map((p) => (
            <label key={p} className="folder-option">
              <input type="radio" name="move-folder" value={p} checked={dir === p} onChange={() => setDir(p)} />
              <span>{p === '' ? t('wiki.topFolder') : p}</span>
            </label>
          ))}
        </fieldset>
        <div className="dialog-buttons">
          <button type="button" onClick={onClose}>
            {t('wiki.cancel')}
          </button>
          <button type="submit" className="primary" disabled={target === spaceId && dir === here}>
            {t('wiki.moveHere')}
          </button>
        </div>
      </form>
    </div>
  );
}
