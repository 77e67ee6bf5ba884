// The menu of one Space in the sidebar: a new folder in the Space's home folder, the rescan that
// builds the Space's index again from its folder, and the Space's recently deleted documents.
import { useEffect, useRef, useState } from 'react';
import { Icon } from '../frame/Icon';
import { t } from '../lib/i18n';
import { rescan } from './actions';
import { NewFolderForm } from './ItemMenu';
import { RecentlyDeleted } from './RecentlyDeleted';
import type { WikiStore } from './store';

export function SpaceMenu({ store, spaceId, homePath }: { store: WikiStore; spaceId: string; homePath: string }) {
  const [open, setOpen] = useState<'menu' | 'folder' | 'deleted' | null>(null);
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (open === 'menu') ref.current?.querySelector<HTMLButtonElement>('button')?.focus();
  }, [open]);
  const close = () => setOpen(null);
  return (
    <span className="space-menu">
      <button type="button" className="icon-btn more-btn" aria-label={t('wiki.spaceMenu')} aria-haspopup="menu" aria-expanded={open === 'menu'} onClick={() => setOpen((o) => (o ? null : 'menu'))}>
        <Icon name="more" />
      </button>
      {open === 'folder' && <NewFolderForm store={store} spaceId={spaceId} parent={homePath} onClose={close} />}
      {open === 'deleted' && <RecentlyDeleted store={store} spaceId={spaceId} onClose={close} />}
      {open === 'menu' && (
        <div className="menu item-menu" role="menu" ref={ref} onKeyDown={(e) => e.key === 'Escape' && close()}>
          <button type="button" role="menuitem" className="menu-item" onClick={() => setOpen('folder')}>
            {t('wiki.newFolder')}
          </button>
          <button
            type="button"
            role="menuitem"
            className="menu-item"
            onClick={() => {
              close();
              void rescan(store, spaceId);
            }}
          >
            {t('wiki.rescan')}
          </button>
          <button type="button" role="menuitem" className="menu-item" onClick={() => setOpen('deleted')}>
            {t('palette.recentlyDeleted')}
          </button>
          <button type="button" role="menuitem" className="menu-item muted" onClick={close}>
            {t('wiki.cancel')}
          </button>
        </div>
      )}
    </span>
  );
}
