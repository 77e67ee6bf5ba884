// The frame's dialogs and notices that back-end events raise in the main window: an app's request
// to run an external action (one at a time; a second is refused at once), the notice that a
// workspace Skill was restored (it closes itself after 12 seconds), the server's notices and the
// versions of documents kept side by side by a sync.
import { useEffect, useRef, useState } from 'react';
import { invoke, invokeQuietly, subscribe } from '../lib/bridge';
import { humanizeError } from '../lib/errors';
import { t } from '../lib/i18n';
import { Trans } from '../lib/Trans';

export interface ConfirmRequest {
  requestId: string;
  tool: string;
  args?: Record<string, unknown> | null;
  page?: string | null;
}

const words = (folder: string) =>
  folder
    .split('-')
    .map((w) => (w ? w[0].toUpperCase() + w.slice(1) : w))
    .join(' ');

// The name an app's page goes by: the Desk for pages under ".agents", else the folder after the
// last "apps" segment in words, else the last segment, else "page".
export function appName(page: string | null | undefined): string {
  const segs = (page ?? '').split('/').filter(Boolean);
  if (segs.includes('.agents')) return 'Desk';
  const at = segs.lastIndexOf('apps');
  if (at >= 0 && at + 1 < segs.length) return words(segs[at + 1]);
  return segs[segs.length - 1] ?? 'page';
}

// One argument per line, "key: value", values that are not text as JSON.
export function argLines(args: Record<string, unknown> | null | undefined): string[] {
  return Object.entries(args ?? {}).map(([k, v]) => `${k}: ${typeof v === 'string' ? v : JSON.stringify(v)}`);
}

const answer = (requestId: string, ok: boolean) => invoke('artifact_confirm_result', { requestId, ok }).catch(() => {});

export function ConfirmAction() {
  const [req, setReq] = useState<ConfirmRequest | null>(null);
  const shown = useRef<ConfirmRequest | null>(null);
  useEffect(
    () =>
      subscribe<ConfirmRequest>('artifact://confirm', (r) => {
        if (!r || typeof r.requestId !== 'string') return;
        if (shown.current) return void answer(r.requestId, false);
        shown.current = r;
        setReq(r);
      }),
    [],
  );
  if (!req) return null;
  const done = (ok: boolean) => {
    void answer(req.requestId, ok);
    shown.current = null;
    setReq(null);
  };
  const name = req.page ? appName(req.page) : null;
  return (
    <div className="overlay" onClick={() => done(false)}>
      <div
        className="dialog confirm-action"
        role="alertdialog"
        aria-modal="true"
        aria-label={t('frame.confirmAction.title')}
        onClick={(e) => e.stopPropagation()}
        onKeyDown={(e) => e.key === 'Escape' && done(false)}
      >
        <h2>{t('frame.confirmAction.title')}</h2>
        <p>
          {name ? (
            <Trans i18nKey="home.projectAppView.artifactWantsToRun" values={{ name, tool: req.tool }} />
          ) : (
            <Trans i18nKey="frame.confirmAction.noName" values={{ tool: req.tool }} />
          )}
        </p>
        {argLines(req.args).length > 0 && <pre className="file-text">{argLines(req.args).join('\n')}</pre>}
        <div className="dialog-buttons">
          <button type="button" onClick={() => done(false)} autoFocus>
            {t('wiki.cancel')}
          </button>
          <button type="button" className="primary" onClick={() => done(true)}>
            {t('frame.confirmAction.run')}
          </button>
        </div>
      </div>
    </div>
  );
}

export function SkillHealed() {
  const [names, setNames] = useState<string[] | null>(null);
  useEffect(
    () =>
      subscribe<{ savedAs?: unknown; restored?: unknown }>('skills://healed', (p) => {
        const list = Array.isArray(p?.restored) ? p.restored : [];
        setNames(list.filter((n): n is string => typeof n === 'string'));
      }),
    [],
  );
  useEffect(() => {
    if (!names) return;
    const h = setTimeout(() => setNames(null), 12_000);
    return () => clearTimeout(h);
  }, [names]);
  if (!names) return null;
  return (
    <div className="toast skill-healed" role="status">
      <div>
        <strong>{names.length === 1 ? t('frame.skillHealed.one', { name: names[0] }) : t('frame.skillHealed.some')}</strong>
        <div className="muted small">
          {t('frame.skillHealed.saved')} {t('frame.skillHealed.restored')}
        </div>
      </div>
      <button type="button" className="link" onClick={() => setNames(null)}>
        {t('frame.dismiss')}
      </button>
    </div>
  );
}

export interface PendingNotice {
  id: string;
  severity: string;
  title: string;
  body: string;
  actionLabel: string | null;
  actionUrl: string | null;
  shownAt: string | null;
}

// The first notice this computer has not shown yet; a notice shown once stays for the inbox only.
export function nextNotice(list: unknown): PendingNotice | null {
  if (!Array.isArray(list)) return null;
  return (list as PendingNotice[]).find((n) => n && typeof n.id === 'string' && !n.shownAt) ?? null;
}

export function ServerNotice() {
  const [notice, setNotice] = useState<PendingNotice | null>(null);
  useEffect(() => {
    let live = true;
    const load = () =>
      invoke<PendingNotice[]>('notices_pending').then(
        (list) => {
          if (!live) return;
          const next = nextNotice(list);
          setNotice((cur) => cur ?? next);
          if (next) invoke('notice_shown', { id: next.id }).catch(() => {});
        },
        () => {},
      );
    void load();
    const off = subscribe('notice://changed', () => void load());
    return () => {
      live = false;
      off();
    };
  }, []);
  if (!notice) return null;
  const close = () => {
    invoke('notice_acked', { id: notice.id }).catch(() => {});
    setNotice(null);
  };
  // Only web addresses leave the application from a notice.
  const url = notice.actionUrl && /^https?:\/\//i.test(notice.actionUrl) ? notice.actionUrl : null;
  return (
    <div className={`toast server-notice ${notice.severity === 'warn' ? 'warn' : ''}`} role="status">
      <div>
        <strong>{notice.title}</strong>
        {notice.body && <div className="muted small">{notice.body}</div>}
      </div>
      {url && notice.actionLabel && (
        <button type="button" className="link" onClick={() => invokeQuietly('opener|open_url', { url })}>
          {notice.actionLabel}
        </button>
      )}
      <button type="button" className="link" onClick={close}>
        {t('frame.gotIt')}
      </button>
    </div>
  );
}

export interface KeptVersion {
  relPath: string;
  copyRelPath: string | null;
  mineAt?: string | null;
}
interface KeptGroup {
  projectId: string;
  projectName: string;
  docs: KeptVersion[];
}

// Adds a report to the waiting groups: one group per project, entries already answered or put off
// in this window left out, an entry reported again not repeated.
export function addKept(groups: KeptGroup[], report: unknown, done: ReadonlySet<string>): KeptGroup[] {
  const r = report as { projectId?: unknown; projectName?: unknown; docs?: unknown } | null;
  if (!r || typeof r.projectId !== 'string' || !Array.isArray(r.docs)) return groups;
  const projectId = r.projectId;
  const docs = (r.docs as KeptVersion[]).filter((d) => d && typeof d.relPath === 'string' && !done.has(`${projectId}\n${d.relPath}`));
  const at = groups.findIndex((g) => g.projectId === projectId);
  const prev = at >= 0 ? groups[at].docs : [];
  const merged = [...prev, ...docs.filter((d) => !prev.some((p) => p.relPath === d.relPath))];
  const group = { projectId, projectName: typeof r.projectName === 'string' ? r.projectName : '', docs: merged };
  if (!merged.length) return groups;
  return at >= 0 ? groups.map((g, i) => (i === at ? group : g)) : [...groups, group];
}

// The dialog of versions kept side by side: one project at a time, each document answered with
// "Keep mine" or "Take theirs" (then a sync), opened for review, or put off until later.
export function TwoVersions({ onReview }: { onReview: (projectId: string, relPath: string) => void }) {
  const [groups, setGroups] = useState<KeptGroup[]>([]);
  const [error, setError] = useState<string | null>(null);
  const done = useRef(new Set<string>());
  useEffect(() => subscribe('sync://two-versions', (p) => setGroups((g) => addKept(g, p, done.current))), []);
  const group = groups[0];
  if (!group) return null;
  const finish = (relPath: string) => {
    done.current.add(`${group.projectId}\n${relPath}`);
    setGroups((gs) => gs.map((g) => (g.projectId === group.projectId ? { ...g, docs: g.docs.filter((d) => d.relPath !== relPath) } : g)).filter((g) => g.docs.length > 0));
  };
  const resolve = (relPath: string, resolution: 'keep_mine' | 'take_theirs') => {
    setError(null);
    invoke('resolve_conflict', { projectId: group.projectId, relPath, resolution }).then(
      () => {
        finish(relPath);
        invoke('sync_now', { projectId: group.projectId }).catch(() => {});
      },
      (e) => setError(humanizeError(e)),
    );
  };
  const n = group.docs.length;
  return (
    <div className="overlay">
      <div className="dialog two-versions" role="dialog" aria-modal="true" aria-label={t('frame.twoVersions.title', { count: n, name: group.projectName })}>
        <h2>{t('frame.twoVersions.title', { count: n, name: group.projectName })}</h2>
        <p className="muted">{t('frame.twoVersions.lead')}</p>
        <ul className="plain-list kept-list">
          {group.docs.map((d) => (
            <li key={d.relPath} className="kept-item">
              <strong className="ellipsis">{d.relPath}</strong>
              <span className="muted small">{d.copyRelPath ? t('frame.twoVersions.copyAt', { copy: d.copyRelPath }) : t('frame.twoVersions.deleted')}</span>
              <div className="dialog-buttons">
                <button type="button" className="small" onClick={() => resolve(d.relPath, 'keep_mine')}>
                  {t('frame.twoVersions.keepMine')}
                </button>
                <button type="button" className="small" onClick={() => resolve(d.relPath, 'take_theirs')}>
                  {t('frame.twoVersions.takeTheirs')}
                </button>
                <button
                  type="button"
                  className="small"
                  onClick={() => {
                    finish(d.relPath);
                    onReview(group.projectId, d.relPath);
                  }}
                >
                  {t('frame.twoVersions.review')}
                </button>
                <button type="button" className="small" onClick={() => finish(d.relPath)}>
                  {t('frame.twoVersions.later')}
                </button>
              </div>
            </li>
          ))}
        </ul>
        {error && (
          <p className="error small" role="alert">
            {error}
          </p>
        )}
      </div>
    </div>
  );
}
