// "Recently deleted": the documents deleted from the focused Space, newest first as the history
// gives them, each put back where it was with "Restore" and then opened.
import { useEffect, useState } from 'react';
import { humanizeError } from '../lib/errors';
import { t } from '../lib/i18n';
import type { WikiStore } from './store';

export interface DeletedDoc {
  rel_path: string;
  title: string | null;
  doc_id: string | null;
  deleted_at: number;
  restore_sha: string;
}

export function RecentlyDeleted({ store, spaceId, onClose }: { store: WikiStore; spaceId: string; onClose: () => void }) {
  const [docs, setDocs] = useState<DeletedDoc[] | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    store.call<DeletedDoc[]>('list_deleted_docs', { projectId: spaceId }).then(
      (v) => live && setDocs(Array.isArray(v) ? v : []),
      (e) => {
        if (!live) return;
        setDocs([]);
        setError(humanizeError(e));
      },
    );
    return () => {
      live = false;
    };
  }, [store, spaceId]);
  const restore = (d: DeletedDoc) => {
    setBusy(d.rel_path);
    setError(null);
    store.call('file_restore', { projectId: spaceId, relPath: d.rel_path, sha: d.restore_sha }).then(
      async () => {
        await store.loadSpace(spaceId);
        onClose();
        store.openIn(spaceId, 'doc', d.rel_path);
      },
      (e) => {
        setBusy(null);
        setError(humanizeError(e));
      },
    );
  };
  return (
    <div className="overlay" onClick={onClose}>
      <div className="dialog recently-deleted" role="dialog" aria-modal="true" aria-label={t('wiki.deleted.title')} onClick={(e) => e.stopPropagation()} onKeyDown={(e) => e.key === 'Escape' && onClose()}>
        <h2>{t('wiki.deleted.title')}</h2>
        <p className="muted">{t('wiki.deleted.lead')}</p>
        {docs === null ? (
          <p className="muted loading">{t('frame.loading')}</p>
        ) : docs.length === 0 && !error ? (
          <p className="muted empty-state">{t('wiki.deleted.none')}</p>
        ) : (
          <ul className="plain-list kept-list">
            {docs.map((d) => (
              <li key={`${d.rel_path}@${d.restore_sha}`} className="kept-item menu-split">
                <span className="ellipsis">
                  <strong>{d.title?.trim() || (d.rel_path.split('/').pop() ?? '').replace(/\.md$/i, '')}</strong>
                  <span className="muted small block">
                    {d.rel_path}
                    {t('wiki.deleted.deletedOn')}
                    {new Date(d.deleted_at * 1000).toLocaleDateString()}
                  </span>
                </span>
                <button type="button" className="small" disabled={busy !== null} onClick={() => restore(d)}>
                  {busy === d.rel_path ? t('wiki.deleted.restoring') : t('wiki.deleted.restore')}
                </button>
              </li>
            ))}
          </ul>
        )}
        {error && (
          <p className="error small" role="alert">
            {error}
          </p>
        )}
        <div className="dialog-buttons">
          <button type="button" onClick={onClose} autoFocus>
            {t('frame.close')}
          </button>
        </div>
      </div>
    </div>
  );
}
