// The main window until its full shell arrives: sign in (through the real sign-in command) and the
// Personal Space's documents.
import { useCallback, useEffect, useState } from 'react';
import { invoke, subscribe } from '../lib/bridge';
import { humanizeError } from '../lib/errors';
import { t } from '../lib/i18n';
import { Trans } from '../lib/Trans';
import { useLocale } from '../lib/useLocale';

export interface SessionUser {
  id: string;
  email: string;
  first_name?: string | null;
  last_name?: string | null;
}

type Phase =
  | { kind: 'checking' }
  | { kind: 'signed-out'; error?: string }
  | { kind: 'signing-in'; url?: string }
  | { kind: 'signed-in'; user: SessionUser };

export function displayName(u: SessionUser): string {
  const full = [u.first_name, u.last_name].filter(Boolean).join(' ').trim();
  return full || u.email;
}

export function MainPage() {
  useLocale();
  const [phase, setPhase] = useState<Phase>({ kind: 'checking' });

  useEffect(() => {
    let live = true;
    invoke<SessionUser | null>('current_session').then(
      (user) => live && setPhase(user ? { kind: 'signed-in', user } : { kind: 'signed-out' }),
      () => live && setPhase({ kind: 'signed-out' }),
    );
    return () => {
      live = false;
    };
  }, []);

  useEffect(
    () =>
      subscribe<string>('auth://url', (url) =>
        setPhase((p) => (p.kind === 'signing-in' ? { kind: 'signing-in', url } : p)),
      ),
    [],
  );

  const signIn = useCallback(() => {
    setPhase({ kind: 'signing-in' });
    invoke<SessionUser>('login').then(
      (user) => setPhase({ kind: 'signed-in', user }),
      (e) => setPhase({ kind: 'signed-out', error: humanizeError(e) }),
    );
  }, []);

  return (
    <main className="main-page" data-phase={phase.kind}>
      {phase.kind === 'checking' && <p className="muted">{t('signIn.checking')}</p>}
      {(phase.kind === 'signed-out' || phase.kind === 'signing-in') && (
        <section className="card sign-in">
          <h1>{t('signIn.title')}</h1>
          <p className="muted">{t('signIn.lead')}</p>
          {phase.kind === 'signed-out' && phase.error && (
            <p className="error" role="alert">
              {phase.error}
            </p>
          )}
          <button type="button" onClick={signIn} disabled={phase.kind === 'signing-in'}>
            {t('signIn.button')}
          </button>
          {phase.kind === 'signing-in' && (
            <p className="muted waiting">
              {t('signIn.waiting')}{' '}
              {phase.url && (
                <a href={phase.url} target="_blank" rel="noreferrer" className="sign-in-link">
                  {t('signIn.openPage')}
                </a>
              )}
            </p>
          )}
        </section>
      )}
      {phase.kind === 'signed-in' && <Home user={phase.user} />}
    </main>
  );
}

interface DocRow {
  id?: string;
  title?: string | null;
  path?: string;
}

type DocsState =
  | { kind: 'loading' }
  | { kind: 'ready'; docs: DocRow[] }
  | { kind: 'unavailable' }
  | { kind: 'error'; text: string };

function Home({ user }: { user: SessionUser }) {
  const [docs, setDocs] = useState<DocsState>({ kind: 'loading' });

  useEffect(() => {
    let live = true;
    invoke<DocRow[] | { docs?: DocRow[] }>('list_docs', {}).then(
      (v) => live && setDocs({ kind: 'ready', docs: Array.isArray(v) ? v : (v?.docs ?? []) }),
      (e) => {
        if (!live) return;
        // A build without the document index answers every such command with this sentence.
        if (/not available in this build/i.test(String(e))) setDocs({ kind: 'unavailable' });
        else setDocs({ kind: 'error', text: humanizeError(e) });
      },
    );
    return () => {
      live = false;
    };
  }, []);

  return (
    <section className="card home">
      <p className="who">
        <Trans i18nKey="home.signedInAs" values={{ name: displayName(user) }} />
      </p>
      <h2>{t('home.personalSpace')}</h2>
      {docs.kind === 'loading' && <p className="muted">{t('home.loading')}</p>}
      {docs.kind === 'unavailable' && <p className="muted empty-state">{t('home.notInThisBuild')}</p>}
      {docs.kind === 'error' && (
        <p className="error" role="alert">
          {docs.text}
        </p>
      )}
      {docs.kind === 'ready' && docs.docs.length === 0 && <p className="muted empty-state">{t('home.empty')}</p>}
      {docs.kind === 'ready' && docs.docs.length > 0 && (
        <>
          <p className="muted">{t('home.documents', { count: docs.docs.length })}</p>
          <ul className="docs">
            {docs.docs.map((d, i) => (
              <li key={d.id ?? d.path ?? i}>{d.title || d.path || t('home.untitled')}</li>
            ))}
          </ul>
        </>
      )}
    </section>
  );
}
