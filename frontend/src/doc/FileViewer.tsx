// Files that are not documents: images, video and audio play in place, text and CSV files up to
// 2 MiB are shown as text or a table, HTML and PDF in the preview frame (HTML also as code),
// anything else as a card with its kind, size and date.
import { useEffect, useRef, useState } from 'react';
import { Icon } from '../frame/Icon';
import { invoke, invokeQuietly } from '../lib/bridge';
import { t } from '../lib/i18n';
import { fileKind, formatSize } from '../wiki/links';
import type { FileRow } from '../wiki/tree';
import { resolveTheme, readTheme } from '../frame/theme';
import { previewKey, previewLink, previewSrc, throttle } from './preview';

const TEXT_MAX = 2_097_152;
const CSV_ROWS = 500;

// The file's address through the application's file scheme, each path segment encoded.
export function fileUrl(projectId: string, relPath: string): string {
  return `halvo-file://localhost/${encodeURIComponent(projectId)}/${relPath.split('/').map(encodeURIComponent).join('/')}`;
}

export function parseCsv(text: string, sep: string): string[][] | null {
  const rows: string[][] = [];
  let row: string[] = [];
  let cell = '';
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') {
        cell += '"';
        i++;
      } else if (c === '"') quoted = false;
      else cell += c;
    } else if (c === '"' && cell === '') quoted = true;
    else if (c === sep) {
      row.push(cell);
      cell = '';
    } else if (c === '\n' || c === '\r') {
      if (c === '\r' && text[i + 1] === '\n') i++;
      row.push(cell);
      rows.push(row);
      row = [];
      cell = '';
    } else cell += c;
  }
  if (quoted) return null;
  if (cell !== '' || row.length) rows.push([...row, cell]);
  return rows;
}

// The sandboxed frame of a preview: built anew for a new address or a refresh; links it reports open
// through the page (at most one per 500 ms), keys it forwards become frame shortcuts (one per 250 ms).
export function PreviewFrame({ src, token, title, onOpenFile }: { src: string; token: string; title: string; onOpenFile?: (relPath: string) => void }) {
  const ref = useRef<HTMLIFrameElement>(null);
  useEffect(() => {
    const linkGate = throttle(500);
    const keyGate = throttle(250);
    const onMessage = (e: MessageEvent) => {
      if (!ref.current || e.source !== ref.current.contentWindow) return;
      const m = e.data as { type?: unknown; href?: unknown } | null;
      if (!m || typeof m !== 'object') return;
      if (m.type === 'kaddis:link' && typeof m.href === 'string') {
        if (!linkGate()) return;
        const a = previewLink(m.href, token);
        if (a?.kind === 'file') onOpenFile?.(a.relPath);
        else if (a?.kind === 'external') invokeQuietly('opener|open_url', { url: a.url });
      } else if (m.type === 'kaddis:key') {
        if (!keyGate()) return;
        const action = previewKey(m as Parameters<typeof previewKey>[0]);
        if (action) window.dispatchEvent(new CustomEvent('halvo:frame-shortcut', { detail: action }));
      }
    };
    window.addEventListener('message', onMessage);
    return () => window.removeEventListener('message', onMessage);
  }, [token, onOpenFile]);
  return <iframe ref={ref} key={src} className="preview-frame" src={src} title={title} referrerPolicy="no-referrer" sandbox="allow-scripts allow-same-origin" />;
}

function useResolvedTheme(): 'light' | 'dark' {
  const [theme, setThemeState] = useState(() => resolveTheme(readTheme()));
  useEffect(() => {
    const html = document.documentElement;
    const obs = new MutationObserver(() => setThemeState(html.classList.contains('dark') ? 'dark' : 'light'));
    obs.observe(html, { attributes: true, attributeFilter: ['class'] });
    return () => obs.disconnect();
  }, []);
  return theme;
}

export function FileViewer({ projectId, relPath, row, onOpenFile }: { projectId: string; relPath: string; row?: FileRow; onOpenFile?: (relPath: string) => void }) {
  const kind = fileKind(relPath);
  const name = relPath.split('/').pop() ?? relPath;
  const url = fileUrl(projectId, relPath);
  const [info, setInfo] = useState<{ size?: number; mtime?: string | null } | null>(null);
  const [text, setText] = useState<{ ok: boolean; value: string } | null>(null);
  const [token, setToken] = useState<string | null>(null);
  const [htmlTab, setHtmlTab] = useState<'preview' | 'code'>('preview');
  const [refresh, setRefresh] = useState(0);
  const [copied, setCopied] = useState(false);
  const theme = useResolvedTheme();
  const previewed = (kind === 'html' || kind === 'pdf') && !row?.local_only;

  useEffect(() => {
    let live = true;
    invoke<{ size?: number; mtime?: string }>('file_info', { projectId, relPath }).then(
      (v) => live && setInfo(v ?? {}),
      () => live && setInfo({}),
    );
    setToken(null);
    if (previewed)
      invoke<string>('preview_token', { projectId, relPath }).then(
        (v) => live && typeof v === 'string' && setToken(v),
        () => {},
      );
    if (kind === 'html')
      fetch(url)
        .then((r) => (r.ok ? r.text() : Promise.reject(r.status)))
        .catch(() => invoke<string>('read_doc_raw', { projectId, relPath }))
        .then(
          (body) => live && typeof body === 'string' && setText({ ok: true, value: body }),
          () => live && setText({ ok: false, value: '' }),
        );
    if (kind === 'text' || kind === 'csv')
      fetch(url).then(
        async (r) => {
          if (!live) return;
          if (!r.ok) return setText({ ok: false, value: `failed to read file (${r.status})` });
          const body = await r.text();
          setText({ ok: true, value: body.length > TEXT_MAX ? body.slice(0, TEXT_MAX) : body });
        },
        () => live && setText({ ok: false, value: t('file.cannotRead') }),
      );
    return () => {
      live = false;
    };
  }, [projectId, relPath, kind, url, previewed]);
  useEffect(() => {
    if (!copied) return;
    const h = setTimeout(() => setCopied(false), 1500);
    return () => clearTimeout(h);
  }, [copied]);

  const size = info?.size;
  const openOutside = () =>
    invoke<string>('project_root', { projectId }).then(
      (root) => invokeQuietly('opener|open_path', { path: `${root}/${relPath}` }),
      () => {},
    );
  const pointerOnly = !!row?.blob_sha256 && size != null && size <= 256;
  const uploading = !!row?.blob_sha256 && row.blob_uploaded === false;
  const reveal = () =>
    invoke<string>('project_root', { projectId }).then(
      (root) => invokeQuietly('opener|reveal_item_in_dir', { path: `${root}/${relPath}` }),
      () => {},
    );
  let body;
  if (kind === 'image') body = <img className="file-media" src={url} alt={name} />;
  else if (kind === 'video') body = <video className="file-media" src={url} controls />;
  else if (kind === 'audio') body = <audio src={url} controls />;
  else if (kind === 'pdf' && token) body = <PreviewFrame key={refresh} src={previewSrc(token, relPath, null)} token={token} title={name} onOpenFile={onOpenFile} />;
  else if (kind === 'html') {
    const tooLarge = size != null && size > TEXT_MAX;
    body = (
      <div className="html-view">
        <div className="html-bar" role="tablist">
          {(['preview', 'code'] as const).map((tab) => (
            <button key={tab} type="button" role="tab" aria-selected={htmlTab === tab} className={`chip${htmlTab === tab ? ' active' : ''}`} onClick={() => setHtmlTab(tab)}>
              {t(`file.${tab}`)}
            </button>
          ))}
          <span className="grow" />
          {text?.ok && !tooLarge && (
            <button
              type="button"
              className="small"
              onClick={() =>
                navigator.clipboard?.writeText(text.value).then(
                  () => setCopied(true),
                  () => {},
                )
              }
            >
              {copied ? t('file.copied') : t('file.copyCode')}
            </button>
          )}
          <button type="button" className="small" onClick={() => setRefresh((n) => n + 1)}>
            {t('file.refresh')}
          </button>
        </div>
        {htmlTab === 'preview' ? (
          token ? (
            <PreviewFrame key={`${refresh}-${theme}`} src={previewSrc(token, relPath, theme)} token={token} title={name} onOpenFile={onOpenFile} />
          ) : (
            <p className="muted loading">{t('frame.loading')}</p>
          )
        ) : tooLarge ? (
          <p className="muted">{t('file.codeTooLarge')}</p>
        ) : text && !text.ok ? (
          <p className="muted">{t('file.codeUnreadable')}</p>
        ) : text ? (
          <pre className="file-text">{text.value}</pre>
        ) : (
          <p className="muted loading">{t('frame.loading')}</p>
        )}
      </div>
    );
  }
  else if ((kind === 'text' || kind === 'csv') && text) {
    const rows = text.ok && kind === 'csv' ? parseCsv(text.value, relPath.toLowerCase().endsWith('.tsv') ? '\t' : ',') : null;
    body = !text.ok ? (
      <p className="error">{text.value}</p>
    ) : rows ? (
      <>
        {rows.length > CSV_ROWS && <p className="muted small">{t('file.partial', { shown: CSV_ROWS, total: rows.length })}</p>}
        <div className="csv-wrap">
          <table className="csv">
            <thead>
              <tr>{rows[0]?.map((c, i) => <th key={i}>{c}</th>)}</tr>
            </thead>
            <tbody>
              {rows.slice(1, CSV_ROWS + 1).map((r, i) => (
                <tr key={i}>{r.map((c, j) => <td key={j}>{c}</td>)}</tr>
              ))}
            </tbody>
          </table>
        </div>
      </>
    ) : (
      <pre className="file-text">{text.value}</pre>
    );
  } else if (kind === 'text' || kind === 'csv') body = <p className="muted loading">{t('frame.loading')}</p>;
  else
    body = (
      <div className="file-card empty-page inline">
        <Icon name="file" size={40} />
        <h2>{name}</h2>
        <p className="muted small">
          {relPath.match(/\.([^./]+)$/)?.[1]?.toUpperCase() ?? 'File'}
          {size != null ? ` · ${formatSize(size)}` : ''}
          {row?.mtime ? ` · ${new Date(row.mtime).toLocaleString()}` : ''}
        </p>
        {row?.local_only && <p className="muted small">{t('file.localOnly')}</p>}
        {uploading && <p className="muted small">{t('file.syncingToCloud')}</p>}
        <div className="dialog-buttons">
          <button type="button" onClick={() => void openOutside()}>
            {t('file.openOutside')}
          </button>
          <button type="button" onClick={() => void reveal()}>
            {t('doc.reveal')}
          </button>
        </div>
      </div>
    );
  // Only the cloud's pointer is on disk yet: the file's bytes are still on their way.
  if (pointerOnly) body = <p className="muted loading">{t('file.downloading')}</p>;
  return (
    <div className="file-viewer">
      <div className="file-body">{body}</div>
      <footer className="file-footer muted small">
        {name}
        {size != null ? ` · ${formatSize(size)}` : ''}
        {row?.local_only ? ' · local-only' : ''}
        {uploading && (
          <span title={t('file.uploadingTip')}>
            {' · '}
            {t('file.syncing')}
          </span>
        )}
      </footer>
    </div>
  );
}
