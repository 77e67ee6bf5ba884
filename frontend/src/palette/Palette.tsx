// The command palette (Mod+K): recent documents with an empty query, the commands, then the
// collections and documents of every Space ranked against the query; arrows move, Enter opens.
import { useEffect, useMemo, useRef, useState } from 'react';
import { Icon } from '../frame/Icon';
import { t } from '../lib/i18n';
import { useStore } from '../lib/store';
import { navActions } from '../nav/nav';
import type { Section } from '../nav/places';
import { openDocWindow } from '../doc/popout';
import { copyText } from '../wiki/ItemMenu';
import type { WikiStore } from '../wiki/store';
import type { SpaceSync } from '../wiki/sync';
import { type PaletteCommand, normQuery, rankCollections, rankCommands, rankDocs } from './rank';

interface Entry {
  id: string;
  group: string;
  title: string;
  detail?: string;
  icon: string;
  run: () => void;
}

export function Palette({
  store,
  section,
  onClose,
  sidebarHidden,
  onToggleSidebar,
  sync,
  onRecentlyDeleted,
}: {
  store: WikiStore;
  sync?: SpaceSync;
  onRecentlyDeleted?: (spaceId: string) => void;
  section: Section;
  onClose: () => void;
  sidebarHidden?: boolean;
  onToggleSidebar?: () => void;
}) {
  const s = useStore(store);
  const syncOn = sync?.get().status?.enabled === true ? sync.get().space : null;
  const [query, setQuery] = useState('');
  const [active, setActive] = useState(0);
  const listRef = useRef<HTMLUListElement>(null);

  const entries = useMemo(() => {
    const q = normQuery(query);
    const out: Entry[] = [];
    const nameOf = (id: string) => store.space(id)?.name ?? '';
    if (!q) {
      const openPath = s.open.kind === 'doc' ? s.open.relPath : null;
      store.prefs
        .recentDocs()
        .filter((r) => !(r.spaceId === s.focused && r.relPath === openPath))
        .filter((r) => s.data[r.spaceId]?.docs.some((d) => d.rel_path === r.relPath))
        .slice(0, 8)
        .forEach((r) => {
          const d = s.data[r.spaceId]?.docs.find((x) => x.rel_path === r.relPath);
          out.push({
            id: `recent:${r.spaceId}:${r.relPath}`,
            group: t('palette.recent'),
            title: d?.title?.trim() || (r.relPath.split('/').pop() ?? '').replace(/\.md$/i, ''),
            detail: nameOf(r.spaceId),
            icon: 'doc',
            run: () => store.openIn(r.spaceId, 'doc', r.relPath),
          });
        });
    }
    const commands: PaletteCommand[] = [
      { id: 'go-home', group: t('palette.goTo'), title: t('palette.goHome'), run: () => navActions.go('home') },
      { id: 'go-wiki', group: t('palette.goTo'), title: t('palette.goWiki'), run: () => (navActions.go('wiki'), store.setTab('all'), store.openFolder('')) },
      { id: 'go-apps', group: t('palette.goTo'), title: t('palette.goApps'), run: () => (navActions.go('wiki'), store.setTab('apps')) },
      { id: 'go-archive', group: t('palette.goTo'), title: t('palette.goArchive'), run: () => (navActions.go('wiki'), store.setTab('archive')) },
      ...s.spaces.map((sp) => ({
        id: `space:${sp.id}`,
        group: t('palette.goTo'),
        title: sp.name,
        keywords: 'space',
        withQuery: 'only' as const,
        run: () => (navActions.go('wiki'), store.switchSpace(sp.id), store.openFolder('')),
      })),
      {
        id: 'new-doc',
        group: t('palette.actions'),
        title: t('palette.newDoc'),
        keywords: 'create page note',
        run: () => (navActions.go('wiki'), void store.createDoc(s.open.kind === 'folder' ? s.open.path : '')),
      },
      ...(onRecentlyDeleted && s.focused
        ? [{ id: 'recently-deleted', group: t('palette.actions'), title: t('palette.recentlyDeleted'), keywords: 'restore trash deleted', run: () => onRecentlyDeleted(s.focused!) }]
        : []),
      ...(syncOn
        ? [{ id: 'sync-now', group: t('palette.actions'), title: t('palette.syncNow'), keywords: 'sync upload download', run: () => void store.call('sync_now', { projectId: syncOn }).catch(() => {}) }]
        : []),
      ...(onToggleSidebar
        ? [
            sidebarHidden
              ? { id: 'show-sidebar', group: t('palette.actions'), title: t('palette.showSidebar'), run: onToggleSidebar }
              : { id: 'focus-mode', group: t('palette.actions'), title: t('palette.focusMode'), run: onToggleSidebar },
          ]
        : []),
      ...(s.open.kind === 'doc' && s.doc?.record
        ? (() => {
            const rec = s.doc.record;
            const space = s.focused ?? '';
            return [
              { id: 'doc-window', group: t('palette.thisDoc'), title: t('doc.openInNewWindow'), section: 'wiki', run: () => openDocWindow(space, rec.rel_path, rec.doc_id, rec.title) },
              { id: 'doc-link', group: t('palette.thisDoc'), title: t('doc.copyDeepLink'), section: 'wiki', run: () => void copyText(`halvo://doc/${space}/${rec.doc_id}`) },
            ];
          })()
        : []),
    ];
    const ranked = rankCommands(commands, q, section).map((c) => ({
      id: c.id,
      group: c.group,
      title: c.title,
      icon: c.id.startsWith('space:') ? 'space' : c.id === 'new-doc' ? 'plus' : 'chevron',
      run: c.run,
    }));
    // "Go to" comes before the pages; the actions come after them.
    const goTo = t('palette.goTo');
    out.push(...ranked.filter((c) => c.group === goTo));
    if (q) {
      const colls = s.spaces.flatMap((sp) =>
        (s.data[sp.id]?.collections ?? []).map((c) => ({ title: c.name || (c.rel_path.split('/').pop() ?? ''), path: c.rel_path, archived: c.archived, spaceId: sp.id })),
      );
      for (const c of rankCollections(colls, q))
        out.push({ id: `coll:${c.spaceId}:${c.path}`, group: t('palette.collections'), title: c.title, detail: nameOf(c.spaceId), icon: 'collection', run: () => store.openIn(c.spaceId, 'coll', c.path) });
      const docs = s.spaces.flatMap((sp) =>
        (s.data[sp.id]?.docs ?? []).map((d) => ({
          title: d.title?.trim() || (d.rel_path.split('/').pop() ?? '').replace(/\.md$/i, ''),
          path: d.rel_path,
          archived: d.archived,
          spaceId: sp.id,
        })),
      );
      for (const d of rankDocs(docs, q))
        out.push({ id: `doc:${d.spaceId}:${d.path}`, group: t('palette.docs'), title: d.title, detail: `${nameOf(d.spaceId)} · ${d.path}`, icon: 'doc', run: () => store.openIn(d.spaceId, 'doc', d.path) });
    }
    out.push(...ranked.filter((c) => c.group !== goTo));
    return out;
  }, [query, s, store, section, sidebarHidden, onToggleSidebar, syncOn, onRecentlyDeleted]);

  useEffect(() => setActive(0), [query]);
  useEffect(() => {
    listRef.current?.querySelector('[aria-selected="true"]')?.scrollIntoView?.({ block: 'nearest' });
  }, [active]);

  const pick = (e: Entry) => {
    onClose();
    e.run();
  };
  const onKey = (e: React.KeyboardEvent) => {
    if (e.key === 'Escape') onClose();
    else if (e.key === 'ArrowDown') setActive((a) => Math.min(entries.length - 1, a + 1));
    else if (e.key === 'ArrowUp') setActive((a) => Math.max(0, a - 1));
    else if (e.key === 'Enter' && entries[active]) pick(entries[active]);
    else return;
    e.preventDefault();
  };

  let lastGroup = '';
  return (
    <div className="overlay palette-overlay" onClick={onClose}>
      <div className="palette" role="dialog" aria-modal="true" aria-label={t('palette.title')} onClick={(e) => e.stopPropagation()} onKeyDown={onKey}>
        <div className="palette-input">
          <Icon name="search" />
          <input
            autoFocus
            value={query}
            onChange={(e) => setQuery(e.target.value)}
            placeholder={t('palette.placeholder')}
            aria-label={t('palette.placeholder')}
            role="combobox"
            aria-expanded="true"
            aria-controls="palette-list"
            aria-activedescendant={entries[active] ? `pal-${active}` : undefined}
          />
        </div>
        <ul className="palette-list" id="palette-list" role="listbox" ref={listRef}>
          {entries.length === 0 && <li className="muted pad empty-state">{t('palette.nothing')}</li>}
          {entries.map((e, i) => {
            const head = e.group !== lastGroup;
            lastGroup = e.group;
            return (
              <li key={e.id} role="presentation">
                {head && <div className="group-title">{e.group}</div>}
                <div
                  id={`pal-${i}`}
                  role="option"
                  aria-selected={i === active}
                  className={`palette-item${i === active ? ' active' : ''}`}
                  onMouseMove={() => setActive(i)}
                  onClick={() => pick(e)}
                  data-entry={e.id}
                >
                  <Icon name={e.icon} />
                  <span className="ellipsis">{e.title}</span>
                  {e.detail && <span className="muted small ellipsis detail">{e.detail}</span>}
                </div>
              </li>
            );
          })}
        </ul>
      </div>
    </div>
  );
}
