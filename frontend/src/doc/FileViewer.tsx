// Files that are not documents: images, video and audio play in place, text and CSV files up to
// 2 MiB are shown as text or a table, anything else as a card with its kind, size and date.
import { useEffect, useState } from 'react';
import { Icon } from '../frame/Icon';
import { invoke, invokeQuietly } from '../lib/bridge';
import { t } from '../lib/i18n';
import { fileKind, formatSize } from '../wiki/links';
import type { FileRow } from '../wiki/tree';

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

export function FileViewer({ projectId, relPath, row }: { projectId: string; relPath: string; row?: FileRow }) {
  const kind = fileKind(relPath);
  const name = relPath.split('/').pop() ?? relPath;
  const url = fileUrl(projectId, relPath);
  const [info, setInfo] = useState<{ size?: number; mtime?: string | null } | null>(null);
  const [text, setText] = useState<{ ok: boolean; value: string } | null>(null);

  useEffect(() => {
    let live = true;
    invoke<{ size?: number; mtime?: string }>('file_info', { projectId, relPath }).then(
      (v) => live && setInfo(v ?? {}),
      () => live && setInfo({}),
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
  }, [projectId, relPath, kind, url]);

  const size = info?.size;
  const openOutside = () =>
    invoke<string>('project_root', { projectId }).then(
      (root) => invokeQuietly('opener|open_path', { path: `${root}/${relPath}` }),
      () => {},
    );
  let body;
  if (kind === 'image') body = <img className="file-media" src={url} alt={name} />;
  else if (kind === 'video') body = <video className="file-media" src={url} controls />;
  else if (kind === 'audio') body = <audio src={url} controls />;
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
        <div className="dialog-buttons">
          <button type="button" onClick={() => void openOutside()}>
            {t('file.openOutside')}
          </button>
        </div>
      </div>
    );
  return (
    <div className="file-viewer">
      <div className="file-body">{body}</div>
      <footer className="file-footer muted small">
        {name}
        {size != null ? ` · ${formatSize(size)}` : ''}
        {row?.local_only ? ' · local-only' : ''}
      </footer>
    </div>
  );
}
