// Every window of the main page: the session (credential-store error, sign-in, the person switch),
// the onboarding gate, then the main frame or, by the page's query, a pop-out window.
import { useCallback, useEffect, useRef, useState } from 'react';
import { DocWindow } from '../doc/DocWindow';
import { Frame } from '../frame/Frame';
import { invoke, invokeQuietly, subscribe } from '../lib/bridge';
import { humanizeError } from '../lib/errors';
import { t } from '../lib/i18n';
import { getItem, personSwitch, setItem } from '../lib/storage';
import { isUnavailable } from '../lib/store';
import { useLocale } from '../lib/useLocale';

export interface SessionUser {
  id: string;
  email: string;
  first_name?: string | null;
  last_name?: string | null;
}

type Phase =
  | { kind: 'checking' }
  | { kind: 'keychain'; error: string }
  | { kind: 'signed-out'; error?: string }
  | { kind: 'signing-in'; url?: string; openFailed?: boolean }
  | { kind: 'signed-in'; user: SessionUser };

export function displayName(u: SessionUser): string {
  const full = [u.first_name, u.last_name].filter(Boolean).join(' ').trim();
  return full || u.email;
}

export type WindowKind = { kind: 'main' } | { kind: 'doc'; project: string; path: string } | { kind: 'other'; name: string };

// What this window shows, from its query; anything incomplete is the main frame.
export function windowKind(search: string): WindowKind {
  const q = new URLSearchParams(search);
  const w = q.get('window');
  const project = q.get('project');
  const path = q.get('path');
  if (w === 'doc' && project && path) return { kind: 'doc', project, path };
  if (w === 'record' && q.get('project') && q.get('coll') && q.get('rec')) return { kind: 'other', name: 'record' };
  if (w === 'chat' && project && ((q.get('kind') === 'thread' && q.get('root')) || (q.get('kind') === 'dm' && q.get('thread'))))
    return { kind: 'other', name: 'chat' };
  if (w === 'tab' && ['file', 'app', 'collection'].includes(q.get('kind') ?? '') && q.get('home') && q.get('space') && path)
    return { kind: 'other', name: 'tab' };
  return { kind: 'main' };
}

function reload() {
  try {
    window.location.reload();
  } catch {
    /* ignored */
  }
}

// Accepts a user in the main window only after the person switch; a switch reloads the page.
async function accept(user: SessionUser, main: boolean): Promise<boolean> {
  if (!main) return true;
  const verdict = await personSwitch(user.id, () => invoke<boolean>('person_is_sole_identity').then((v) => v === true));
  if (verdict === 'reload') {
    reload();
    return false;
  }
  return true;
}

export function MainPage() {
  useLocale();
  const [win] = useState(() => windowKind(window.location.search));
  const main = win.kind === 'main';
  const [phase, setPhase] = useState<Phase>({ kind: 'checking' });

  const check = useCallback(() => {
    setPhase({ kind: 'checking' });
    invoke<SessionUser | null>('current_session').then(
      async (user) => {
        if (!user) return setPhase({ kind: 'signed-out' });
        if (await accept(user, main)) setPhase({ kind: 'signed-in', user });
      },
      (e) => setPhase({ kind: 'keychain', error: humanizeError(e) }),
    );
  }, [main]);

  useEffect(check, [check]);

  useEffect(() => {
    const offs = [
      subscribe<string>('auth://url', (url) => setPhase((p) => (p.kind === 'signing-in' ? { ...p, url } : p))),
      subscribe('auth://open-failed', () => setPhase((p) => (p.kind === 'signing-in' ? { ...p, openFailed: true } : p))),
      subscribe<SessionUser>('identity://changed', (user) => user && setPhase({ kind: 'signed-in', user })),
    ];
    return () => offs.forEach((o) => o());
  }, []);

  // A "halvo://login" link starts the sign-in, unless someone is signed in, a sign-in is running
  // or the saved session could not be read.
  const phaseRef = useRef(phase);
  phaseRef.current = phase;
  useEffect(
    () =>
      subscribe<string[]>('deep-link://new-url', (urls) => {
        if (!main || !Array.isArray(urls) || !urls.some((u) => typeof u === 'string' && u.startsWith('halvo://login'))) return;
        invokeQuietly('window|unminimize');
        invokeQuietly('window|set_focus');
        if (phaseRef.current.kind === 'signed-out') signInRef.current();
      }),
    [main],
  );

  const signIn = useCallback(() => {
    setPhase({ kind: 'signing-in' });
    invoke<SessionUser>('login').then(
      async (user) => {
        if (await accept(user, main)) setPhase({ kind: 'signed-in', user });
      },
      (e) => setPhase({ kind: 'signed-out', error: humanizeError(e) }),
    );
  }, [main]);
  const signInRef = useRef(signIn);
  signInRef.current = signIn;

  if (phase.kind === 'signed-in') {
    if (win.kind === 'doc') return <DocWindow project={win.project} path={win.path} />;
    if (win.kind === 'other')
      return (
        <main className="center-page" data-phase="signed-in">
          <p className="muted empty-state">{t('frame.popoutUnavailable')}</p>
        </main>
      );
    return <Gate user={phase.user} />;
  }

  return (
    <main className="center-page" data-phase={phase.kind}>
      {phase.kind === 'checking' && (
        <p className="muted loading" aria-busy="true">
          {t('signIn.checking')}
        </p>
      )}
      {phase.kind === 'keychain' && (
        <section className="card sign-in" role="alert">
          <h1>{t('signIn.keychainTitle')}</h1>
          <p className="muted">{t('signIn.keychainLead')}</p>
          <button type="button" className="primary" onClick={check}>
            {t('signIn.tryAgain')}
          </button>
          <p className="error small">{phase.error}</p>
        </section>
      )}
      {(phase.kind === 'signed-out' || phase.kind === 'signing-in') && (
        <section className="card sign-in">
          <div className="mark" aria-hidden="true">
            K
          </div>
          <h1>{t('signIn.title')}</h1>
          <button type="button" className="primary" onClick={signIn} disabled={phase.kind === 'signing-in'} autoFocus>
            {phase.kind === 'signing-in' ? t('signIn.opening') : t('signIn.button')}
          </button>
          {phase.kind === 'signed-out' && phase.error && (
            <p className="error" role="alert">
              {phase.error}
            </p>
          )}
          {phase.kind === 'signing-in' && phase.openFailed && <p className="error">{t('signIn.openFailed')}</p>}
          {phase.kind === 'signing-in' && phase.url && (
            <p className="muted waiting">
              <a href={phase.url} target="_blank" rel="noreferrer" className="sign-in-link">
                {t('signIn.openPage')}
              </a>{' '}
              <button type="button" className="link" onClick={() => void navigator.clipboard?.writeText(phase.url!).catch(() => {})}>
                {t('signIn.copyLink')}
              </button>
            </p>
          )}
        </section>
      )}
    </main>
  );
}

type GateState = 'checking' | 'door-error' | 'door' | 'done';

// The onboarding gate: what a signed-in person sees first. A build without the workspace door or
// the onboarding status goes straight to the frame.
function Gate({ user }: { user: SessionUser }) {
  const [state, setState] = useState<GateState>(getItem('kaddis:onboardedHint') === '1' ? 'done' : 'checking');
  const [error, setError] = useState<string | null>(null);
  const run = useCallback(() => {
    invoke<string | null>('workspace_door').then(
      (door) => {
        if (door === 'repaired') return reload();
        if (door === 'none') return setState('door');
        setItem('kaddis:onboardedHint', '1');
        setState('done');
      },
      (e) => {
        if (isUnavailable(e)) {
          setState('done');
          return;
        }
        setError(humanizeError(e));
        setState('door-error');
      },
    );
  }, []);
  useEffect(run, [run]);
  if (state === 'done') return <Frame user={user} />;
  return (
    <main className="center-page" data-phase="gate">
      {state === 'checking' && <p className="muted loading">{t('frame.loading')}</p>}
      {state === 'door-error' && (
        <section className="card" role="alert">
          <p className="error">{error}</p>
          <button type="button" className="primary" onClick={() => (setState('checking'), run())}>
            {t('signIn.tryAgain')}
          </button>{' '}
          <button type="button" onClick={() => invoke('logout').finally(reload)}>
            {t('frame.logOut')}
          </button>
        </section>
      )}
      {state === 'door' && (
        <section className="card">
          <h1>{t('frame.noWorkspace')}</h1>
          <button type="button" className="primary" onClick={() => (setState('checking'), run())}>
            {t('frame.checkAgain')}
          </button>{' '}
          <button type="button" onClick={() => invoke('logout').finally(reload)}>
            {t('frame.logOut')}
          </button>
        </section>
      )}
    </main>
  );
}
