// The account menu: who is signed in and the active workspace, the theme, Settings, the person's
// workspaces with switching, pending invitations to join, deleted workspaces to restore, creating a
// workspace, and Log out. Every change of workspace reloads the window.
import { useEffect, useState } from 'react';
import { invoke } from '../lib/bridge';
import { humanizeError } from '../lib/errors';
import { t } from '../lib/i18n';
import type { SessionUser } from '../pages/MainPage';
import { readTheme, setTheme, type ThemeChoice } from './theme';

export interface OrgEntry {
  id: string;
  name: string;
  active: boolean;
}
export interface Invitation {
  id: string;
  organizationId: string;
  organizationName: string;
  expiresAt?: string | null;
}
export interface DeletedWorkspace {
  id: string;
  name: string;
  deletedAt: string;
  restorableUntil: string;
}

const DAY_MS = 86_400_000;
// Whole days left until a deleted workspace can no longer be restored (at least 0).
export function daysLeft(restorableUntil: string, now: number = Date.now()): number {
  const until = Date.parse(restorableUntil);
  if (!Number.isFinite(until)) return 0;
  return Math.max(0, Math.ceil((until - now) / DAY_MS));
}

// The menu's lists; a failing list reads as empty.
const list = <T,>(cmd: string) => invoke<T[]>(cmd).then((v) => (Array.isArray(v) ? v : []), () => [] as T[]);

function reload() {
  try {
    window.location.reload();
  } catch {
    /* ignored */
  }
}

export function AccountMenu({ user, onSettings }: { user: SessionUser; onSettings: () => void }) {
  const [open, setOpen] = useState(false);
  const [theme, setThemeState] = useState<ThemeChoice>(readTheme);
  const [active, setActive] = useState<string | null>(null);
  const [orgs, setOrgs] = useState<OrgEntry[]>([]);
  const [invites, setInvites] = useState<Invitation[]>([]);
  const [deleted, setDeleted] = useState<DeletedWorkspace[]>([]);
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!open) return;
    let live = true;
    void list<OrgEntry>('list_my_organizations').then((v) => live && setOrgs(v));
    void list<Invitation>('list_pending_invitations').then((v) => live && setInvites(v));
    void list<DeletedWorkspace>('list_deleted_workspaces').then((v) => live && setDeleted(v));
    void list<{ name?: string }>('list_organizations').then((v) => live && setActive(v[0]?.name ?? null));
    return () => {
      live = false;
    };
  }, [open]);

  // Runs a workspace change; the window starts again in the new workspace.
  const change = (cmd: string, args: Record<string, unknown>) =>
    invoke(cmd, args).then(reload, (e) => setError(humanizeError(e)));
  const choose = (c: ThemeChoice) => {
    setTheme(c);
    setThemeState(c);
  };
  const activeName = orgs.find((o) => o.active)?.name ?? active;

  return (
    <div className="account">
      <button type="button" className="account-btn" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        <span className="avatar" aria-hidden="true">
          {(user.first_name || user.email).slice(0, 1).toUpperCase()}
        </span>
        <span className="ellipsis account-name">{user.first_name || user.email}</span>
      </button>
      {open && (
        <div className="menu account-menu" role="menu">
          <div className="menu-label">
            <strong>{user.first_name || user.email}</strong>
            {activeName && <div className="muted small">{t('account.activeWorkspace', { name: activeName })}</div>}
          </div>
          <div className="menu-row" role="group" aria-label={t('frame.theme')}>
            {(['light', 'dark', 'system'] as const).map((c) => (
              <button key={c} type="button" role="menuitemradio" aria-checked={theme === c} className={`chip${theme === c ? ' active' : ''}`} onClick={() => choose(c)}>
                {t(`frame.themes.${c}`)}
              </button>
            ))}
          </div>
          <button
            type="button"
            role="menuitem"
            className="menu-item"
            onClick={() => {
              setOpen(false);
              onSettings();
            }}
          >
            {t('menu.settings')}
          </button>
          {(orgs.length > 1 || invites.length > 0) && <div className="menu-label muted small">{t('account.workspaces')}</div>}
          {orgs.length > 1 &&
            orgs.map((o) => (
              <button
                key={o.id}
                type="button"
                role="menuitemradio"
                aria-checked={o.active}
                className={`menu-item${o.active ? ' active' : ''}`}
                disabled={o.active}
                onClick={() => void change('switch_organization', { workosOrgId: o.id })}
              >
                {o.name}
              </button>
            ))}
          {invites.map((i) => (
            <div key={i.id} className="menu-item menu-split">
              <span className="ellipsis">{i.organizationName}</span>
              <button
                type="button"
                className="small"
                onClick={() =>
                  void invoke('accept_invitation', { invitationId: i.id }).then(() => {
                    try {
                      sessionStorage.setItem('kaddis:invitedFlow', '1');
                    } catch {
                      /* ignored */
                    }
                    reload();
                  }, (e) => setError(humanizeError(e)))
                }
              >
                {t('account.join')}
              </button>
            </div>
          ))}
          {deleted.length > 0 && <div className="menu-label muted small">{t('account.deletedWorkspaces')}</div>}
          {deleted.map((d) => (
            <div key={d.id} className="menu-item menu-split">
              <span className="ellipsis">
                {d.name} <span className="muted small">{t('account.daysLeft', { count: daysLeft(d.restorableUntil) })}</span>
              </span>
              <button type="button" className="small" onClick={() => void change('restore_workspace', { workosOrgId: d.id })}>
                {t('account.restore')}
              </button>
            </div>
          ))}
          <button type="button" role="menuitem" className="menu-item" onClick={() => setCreating(true)}>
            {t('account.createWorkspace')}
          </button>
          {error && (
            <p className="error small pad" role="alert">
              {error}
            </p>
          )}
          <button
            type="button"
            role="menuitem"
            className="menu-item"
            onClick={() =>
              invoke('logout')
                .catch(() => {})
                .finally(reload)
            }
          >
            {t('frame.logOut')}
          </button>
        </div>
      )}
      {creating && <CreateWorkspace onClose={() => setCreating(false)} />}
    </div>
  );
}

function CreateWorkspace({ onClose }: { onClose: () => void }) {
  const [name, setName] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  return (
    <div className="overlay" onClick={onClose}>
      <form
        className="dialog"
        role="dialog"
        aria-modal="true"
        aria-label={t('account.newWorkspace')}
        onClick={(e) => e.stopPropagation()}
        onKeyDown={(e) => e.key === 'Escape' && onClose()}
        onSubmit={(e) => {
          e.preventDefault();
          const clean = name.trim();
          if (!clean) return;
          setBusy(true);
          invoke('create_personal_organization', { name: clean, source: 'switcher' }).then(reload, (err) => {
            setBusy(false);
            setError(humanizeError(err));
          });
        }}
      >
        <h2>{t('account.newWorkspace')}</h2>
        <p className="muted">{t('account.newWorkspaceLead')}</p>
        <input value={name} placeholder={t('account.workspaceName')} aria-label={t('account.workspaceName')} onChange={(e) => setName(e.target.value)} autoFocus />
        {error && (
          <p className="error small" role="alert">
            {error}
          </p>
        )}
        <div className="dialog-buttons">
          <button type="button" onClick={onClose}>
            {t('wiki.cancel')}
          </button>
          <button type="submit" className="primary" disabled={busy || !name.trim()}>
            {t('account.create')}
          </button>
        </div>
      </form>
    </div>
  );
}
