// The frame's banners: the session, update-required and offline banner (in that priority), the
// version-behind bar and the strip shown while the local database restarts.
import { useEffect, useState } from 'react';
import { invoke, subscribe } from '../lib/bridge';
import { t } from '../lib/i18n';

export type FrameBanner = 'session' | 'update-required' | 'offline' | null;

export function pickBanner(s: { sessionExpired: boolean; updateRequired: boolean; degraded: boolean }): FrameBanner {
  if (s.sessionExpired) return 'session';
  if (s.updateRequired) return 'update-required';
  if (s.degraded) return 'offline';
  return null;
}

export function behindText(n: { behind?: boolean; releases_behind?: number | null }): string | null {
  if (!n.behind) return null;
  if (n.releases_behind == null) return t('frame.banner.outOfDate');
  return t('frame.banner.behind', { count: n.releases_behind });
}

export function Banners({ onSignIn }: { onSignIn: () => void }) {
  const [sessionExpired, setSessionExpired] = useState(false);
  const [degraded, setDegraded] = useState(false);
  const [required, setRequired] = useState<ReadonlySet<string>>(new Set());
  const [nudge, setNudge] = useState<{ behind?: boolean; releases_behind?: number | null }>({});
  const [indexDown, setIndexDown] = useState(false);

  useEffect(() => {
    invoke<boolean>('session_expired').then((v) => setSessionExpired(v === true), () => {});
    invoke<boolean>('cloud_degraded').then((v) => setDegraded(v === true), () => {});
    invoke<{ behind?: boolean; releases_behind?: number }>('update_nudge').then((v) => v && setNudge(v), () => {});
    const offs = [
      subscribe('session://expired', () => setSessionExpired(true)),
      subscribe('session://restored', () => setSessionExpired(false)),
      subscribe<{ degraded?: boolean }>('cloud://health', (p) => setDegraded(p?.degraded === true)),
      subscribe<{ behind?: boolean; releases_behind?: number }>('update://nudge', (p) => p && setNudge(p)),
      subscribe<{ project_id?: string; state?: string }>('sync-state', (p) => {
        if (!p?.project_id) return;
        setRequired((cur) => {
          const has = cur.has(p.project_id!);
          const want = p.state === 'update-required';
          if (has === want) return cur;
          const next = new Set(cur);
          if (want) next.add(p.project_id!);
          else next.delete(p.project_id!);
          return next;
        });
      }),
      subscribe('local-index://down', () => setIndexDown(true)),
      subscribe('local-index://up', () => setIndexDown(false)),
    ];
    return () => offs.forEach((o) => o());
  }, []);

  const banner = pickBanner({ sessionExpired, updateRequired: required.size > 0, degraded });
  const behind = behindText(nudge);
  return (
    <>
      {indexDown && (
        <div className="strip" role="status">
          {t('frame.banner.gettingReady')}
        </div>
      )}
      {behind && (
        <div className="strip warn" role="status">
          {behind} <span className="muted">{t('frame.banner.gettingUpdate')}</span>
        </div>
      )}
      {banner && (
        <div className={`frame-banner ${banner}`} role="alert">
          {banner === 'session' && (
            <>
              <span>{t('frame.banner.sessionExpired')}</span>
              <button type="button" className="primary small" onClick={onSignIn}>
                {t('frame.banner.signInAgain')}
              </button>
            </>
          )}
          {banner === 'update-required' && (
            <>
              <span>{t('frame.banner.updateRequired')}</span>
              <span className="muted">{t('frame.banner.lookingForVersion')}</span>
            </>
          )}
          {banner === 'offline' && (
            <>
              <strong>{t('frame.banner.offline')}</strong>
              <span className="muted">{t('frame.banner.offlineLead')}</span>
            </>
          )}
        </div>
      )}
    </>
  );
}
