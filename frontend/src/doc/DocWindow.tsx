// One document in its own window: it starts the workspace context itself, reads the document and
// its backlinks, follows the document's title, and opens linked documents in the same window.
import { useCallback, useEffect, useState } from 'react';
import { invoke, invokeQuietly, subscribe } from '../lib/bridge';
import { humanizeError } from '../lib/errors';
import { t } from '../lib/i18n';
import { isUnavailable } from '../lib/store';
import { classifyLink } from '../wiki/links';
import type { Backlink, DocRecord, DocType, DocView } from '../wiki/store';
import type { TreeOrderRow } from '../wiki/tree';
import { DocPage } from './DocPage';

export function DocWindow({ project, path: initialPath }: { project: string; path: string }) {
  const [path, setPath] = useState(initialPath);
  const [view, setView] = useState<DocView>({ status: 'loading' });
  const [types, setTypes] = useState<DocType[]>([]);
  const [deleted, setDeleted] = useState(false);

  const load = useCallback(async (rel: string) => {
    setView({ status: 'loading' });
    try {
      await invoke('ensure_local_identity').catch((e) => {
        if (!isUnavailable(e)) throw e;
      });
      const orgs = await invoke<{ id: string }[]>('list_organizations');
      if (Array.isArray(orgs) && orgs[0]) await invoke('ensure_wiki_context', { organizationId: orgs[0].id });
      const rec = await invoke<DocRecord>('read_doc', { projectId: project, relPath: rel });
      setView({ status: 'ready', record: rec });
      invoke<DocType[]>('list_types', { projectId: project }).then((x) => setTypes(Array.isArray(x) ? x : []), () => {});
      invoke<TreeOrderRow[]>('list_tree_order', { projectId: project }).then(
        (rows) => setView((v) => ({ ...v, fullWidth: Array.isArray(rows) && rows.some((r) => r.item_key === `doc:${rec.doc_id}` && r.full_width) })),
        () => {},
      );
      invoke<Backlink[]>('list_backlinks', { projectId: project, docId: rec.doc_id }).then((b) => setView((v) => ({ ...v, backlinks: Array.isArray(b) ? b : [] })), () => {});
      invoke<DocView['editor']>('doc_last_editor', { projectId: project, relPath: rec.rel_path }).then((ed) => setView((v) => ({ ...v, editor: ed ?? null })), () => {});
    } catch (e) {
      if (String(e).includes('halvo:doc-deleted')) {
        setDeleted(true);
        invokeQuietly('window|close');
        return;
      }
      setView({ status: 'error', error: isUnavailable(e) ? undefined : humanizeError(e) });
    }
  }, [project]);

  useEffect(() => void load(path), [load, path]);
  useEffect(() => {
    const title = view.record?.title || t('doc.untitled');
    document.title = title;
    invokeQuietly('window|set_title', { value: title });
  }, [view.record?.title]);
  useEffect(
    () =>
      subscribe<{ project_id?: string; rel_path?: string }>('doc-deleted', (p) => {
        if (p?.project_id === project && p.rel_path === path) {
          setDeleted(true);
          invokeQuietly('window|close');
        }
      }),
    [project, path],
  );

  if (deleted)
    return (
      <main className="center-page" data-phase="signed-in">
        <p className="muted">{t('doc.deleted')}</p>
      </main>
    );
  return (
    <main className="doc-window scroll" data-phase="signed-in">
      <DocPage
        standalone
        spaceId={project}
        spaceName={() => undefined}
        view={view}
        types={types}
        onLink={(href) => {
          const target = classifyLink(href);
          if (target?.kind === 'doc-path') setPath(target.path.replace(/^\/+/, ''));
          else if (target?.kind === 'space-doc' && target.spaceId === project) setPath(target.relPath);
          else if (target?.kind === 'external') invokeQuietly('opener|open_url', { url: target.url });
        }}
        onBacklink={(b) => b.project_id === project && setPath(b.rel_path)}
      />
    </main>
  );
}
