// The read side of one document: header with the type chip and the document menu, the title, the
// "Edited by" note, the archived banner, the properties (the type's merged with the document's own),
// the body and the backlinks grouped by where the link lives.
import { useState } from 'react';
import { Icon } from '../frame/Icon';
import { invoke, invokeQuietly } from '../lib/bridge';
import { t } from '../lib/i18n';
import type { Backlink, DocRecord, DocType, DocView, PropDef } from '../wiki/store';
import { copyText } from '../wiki/ItemMenu';
import { Markdown } from './Markdown';
import { openDocWindow } from './popout';

// The type's properties first, then the document's own; the document's own definition wins.
export function mergeProps(own: readonly PropDef[], type: DocType | undefined): { def: PropDef; fromType: boolean }[] {
  const mine = new Map(own.map((p) => [p.name, p]));
  const out: { def: PropDef; fromType: boolean }[] = [];
  for (const p of type?.props ?? []) {
    const o = mine.get(p.name);
    out.push({ def: o ?? p, fromType: !o });
    mine.delete(p.name);
  }
  for (const p of own) if (mine.has(p.name)) out.push({ def: p, fromType: false });
  return out;
}

export function groupBacklinks(list: readonly Backlink[]): { body: Backlink[]; byProp: [string, Backlink[]][] } {
  const body = list.filter((b) => !b.prop_key);
  const props = new Map<string, Backlink[]>();
  for (const b of list)
    if (b.prop_key) {
      const l = props.get(b.prop_key) ?? [];
      l.push(b);
      props.set(b.prop_key, l);
    }
  return { body, byProp: [...props] };
}

function formatValue(v: unknown): string {
  if (v == null || v === '') return '—';
  if (Array.isArray(v)) return v.map(formatValue).join(', ');
  if (typeof v === 'boolean') return v ? '✓' : '✗';
  if (typeof v === 'object') return JSON.stringify(v);
  return String(v);
}

function relTime(ts: string | number | null | undefined): string {
  if (ts == null) return '';
  const ms = typeof ts === 'number' ? (ts < 1e12 ? ts * 1000 : ts) : Date.parse(ts);
  if (!Number.isFinite(ms)) return '';
  try {
    const diff = (ms - Date.now()) / 1000;
    const rtf = new Intl.RelativeTimeFormat(undefined, { numeric: 'auto' });
    const abs = Math.abs(diff);
    if (abs < 60) return rtf.format(Math.round(diff), 'second');
    if (abs < 3600) return rtf.format(Math.round(diff / 60), 'minute');
    if (abs < 86400) return rtf.format(Math.round(diff / 3600), 'hour');
    return rtf.format(Math.round(diff / 86400), 'day');
  } catch {
    return '';
  }
}

export interface DocPageProps {
  spaceId: string;
  spaceName: (id: string) => string | undefined;
  view: DocView;
  types: readonly DocType[];
  onLink: (href: string) => void;
  onBacklink: (b: Backlink) => void;
  standalone?: boolean;
  // Sets the document's full width; without it the menu does not offer it.
  onFullWidth?: (on: boolean) => Promise<void>;
}

export function DocPage({ spaceId, spaceName, view, types, onLink, onBacklink, standalone = false, onFullWidth }: DocPageProps) {
  const [menu, setMenu] = useState(false);
  // The choice shows at once; a failed write puts the stored one back.
  const [wide, setWide] = useState<{ doc: string; on: boolean } | null>(null);
  const fullWidth = wide && wide.doc === view.record?.doc_id ? wide.on : view.fullWidth === true;
  if (view.status === 'loading')
    return (
      <div className="doc-page loading" aria-busy="true">
        <div className="skeleton title" />
        <div className="skeleton line" />
        <div className="skeleton line short" />
      </div>
    );
  if (view.status === 'error' || !view.record)
    return (
      <div className="doc-page">
        <p className={view.error ? 'error' : 'muted empty-state'} role={view.error ? 'alert' : undefined}>
          {view.error ?? t('doc.notInThisBuild')}
        </p>
      </div>
    );
  const rec: DocRecord = view.record;
  const type = types.find((x) => x.slug === rec.type);
  const typeName = rec.type === 'doc' || !rec.type ? 'Doc' : (type?.name ?? rec.type);
  const props = mergeProps(rec.props ?? [], type);
  const ed = view.editor;
  const edName = ed ? ed.author || ed.email || 'Someone' : null;
  const back = groupBacklinks(view.backlinks ?? []);
  return (
    <article className={`doc-page${fullWidth ? ' full-width' : ''}`} data-doc={rec.rel_path}>
      <header className="doc-header">
        <span className="crumbs muted small">
          {spaceName(spaceId)} / {rec.rel_path}
        </span>
        <span className="grow" />
        <span className="chip" title={t('doc.noteType')}>
          {typeName}
        </span>
        <div className="menu-anchor">
          <button type="button" className="icon-btn" aria-label={t('doc.menu')} aria-haspopup="menu" aria-expanded={menu} onClick={() => setMenu((m) => !m)}>
            <Icon name="more" />
          </button>
          {menu && (
            <div className="menu doc-menu" role="menu" onKeyDown={(e) => e.key === 'Escape' && setMenu(false)}>
              {!standalone && (
                <button type="button" role="menuitem" className="menu-item" autoFocus onClick={() => (openDocWindow(spaceId, rec.rel_path, rec.doc_id, rec.title), setMenu(false))}>
                  {t('doc.openInNewWindow')}
                </button>
              )}
              <button type="button" role="menuitem" className="menu-item" onClick={() => (void copyText(`halvo://doc/${spaceId}/${rec.doc_id}`), setMenu(false))}>
                {standalone ? t('doc.copyLink') : t('doc.copyDeepLink')}
              </button>
              <button
                type="button"
                role="menuitem"
                className="menu-item"
                onClick={() => {
                  setMenu(false);
                  invoke<string>('project_root', { projectId: spaceId }).then((root) => copyText(`${root}/${rec.rel_path}`), () => {});
                }}
              >
                {t('doc.copyPath')}
              </button>
              <button
                type="button"
                role="menuitem"
                className="menu-item"
                onClick={() => {
                  setMenu(false);
                  invoke<string>('project_root', { projectId: spaceId }).then((root) => invokeQuietly('opener|reveal_item_in_dir', { path: `${root}/${rec.rel_path}` }), () => {});
                }}
              >
                {t('doc.reveal')}
              </button>
              {onFullWidth && (
                <button
                  type="button"
                  role="menuitemcheckbox"
                  aria-checked={fullWidth}
                  className="menu-item"
                  onClick={() => {
                    setMenu(false);
                    setWide({ doc: rec.doc_id, on: !fullWidth });
                    onFullWidth(!fullWidth).catch(() => setWide(null));
                  }}
                >
                  {t('doc.fullWidth')}
                </button>
              )}
              <button type="button" role="menuitem" className="menu-item muted" onClick={() => setMenu(false)}>
                {t('wiki.cancel')}
              </button>
            </div>
          )}
        </div>
      </header>
      {rec.archived && (
        <div className="doc-banner" role="status">
          {t('doc.archived')}
        </div>
      )}
      <h1 className="doc-title" dir="auto">
        {rec.title || <span className="muted">{t('doc.untitled')}</span>}
      </h1>
      {edName && (
        <p className="muted small edited-by">
          <span className="avatar small" aria-hidden="true">
            {edName.slice(0, 1).toUpperCase()}
          </span>
          {ed?.author && ed.email ? t('doc.editedByEmail', { name: edName, email: ed.email }) : t('doc.editedBy', { name: edName })} {relTime(ed?.timestamp)}
        </p>
      )}
      {props.length > 0 && (
        <dl className="props">
          {props.map(({ def, fromType }) => (
            <div key={def.name} className={`prop${fromType ? ' from-type' : ''}`} title={fromType ? t('doc.definedByType', { name: typeName }) : undefined}>
              <dt>
                {def.name}
                {def.required && <span aria-label={t('doc.required')}>*</span>}
              </dt>
              <dd>{formatValue(rec.prop_data?.[def.name])}</dd>
            </div>
          ))}
        </dl>
      )}
      <div className="doc-body">{rec.body.trim() ? <Markdown text={rec.body} onLink={onLink} /> : <p className="muted empty-state">{t('doc.emptyBody')}</p>}</div>
      {(back.body.length > 0 || back.byProp.length > 0) && (
        <footer className="backlinks">
          {back.body.length > 0 && (
            <details>
              <summary>{t('doc.linkedFrom', { n: back.body.length })}</summary>
              <BacklinkList items={back.body} spaceId={spaceId} onOpen={onBacklink} />
            </details>
          )}
          {back.byProp.length > 0 && (
            <details>
              <summary>{t('doc.referencedBy', { n: back.byProp.reduce((a, [, l]) => a + l.length, 0) })}</summary>
              {back.byProp.map(([key, items]) => (
                <div key={key}>
                  <h4 className="group-title">
                    {key} · {items.length}
                  </h4>
                  <BacklinkList items={items} spaceId={spaceId} onOpen={onBacklink} />
                </div>
              ))}
            </details>
          )}
        </footer>
      )}
    </article>
  );
}

function BacklinkList({ items, spaceId, onOpen }: { items: Backlink[]; spaceId: string; onOpen: (b: Backlink) => void }) {
  return (
    <ul className="plain-list backlink-list">
      {items.map((b) => (
        <li key={`${b.project_id}:${b.rel_path}:${b.prop_key ?? ''}`}>
          <button type="button" className="row-btn backlink" onClick={() => onOpen(b)}>
            <span className="backlink-title">{b.src_title || (b.rel_path.split('/').pop() ?? '').replace(/\.md$/i, '') || b.rel_path}</span>
            {b.project_id !== spaceId && b.project_name && <span className="chip small">{b.project_name}</span>}
            {b.context && <span className="muted small backlink-context">{b.context}</span>}
          </button>
        </li>
      ))}
    </ul>
  );
}
