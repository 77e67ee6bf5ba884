// The settings dialog: it takes the place of the sidebar and the main area while open, with its tab
// list in groups ("Back to Kaddis" closes it) and the tabs this build can fill.
import { useEffect, useState } from 'react';
import { chooseLocale, locale, SUPPORTED, t, type Locale } from '../lib/i18n';
import { invoke } from '../lib/bridge';
import { humanizeError } from '../lib/errors';
import { NotifyStore } from '../lib/notify';
import { UpdateChecker, type UpdateState } from '../lib/updates';
import { useStore } from '../lib/store';
import { getItem, setItem } from '../lib/storage';
import { Icon } from './Icon';
import { formatSize } from '../wiki/links';
import { settingsTabs, type SettingsStore, type SettingsTab, type TabSupport } from './settings';
import { SHORTCUTS, chordLabel } from './shortcuts';
import { readTheme, setTheme, type ThemeChoice } from './theme';

export function SettingsDialog({ store, support }: { store: SettingsStore; support: TabSupport }) {
  const s = useStore(store);
  useEffect(() => {
    const k = (e: KeyboardEvent) => e.key === 'Escape' && store.close();
    window.addEventListener('keydown', k);
    return () => window.removeEventListener('keydown', k);
  }, [store]);
  const groups = settingsTabs(support);
  // A tab that is not offered on this machine (voice without support) shows general instead.
  const tab: SettingsTab = groups.some((g) => g.tabs.includes(s.tab)) ? s.tab : 'general';
  return (
    <div className="settings" role="dialog" aria-modal="true" aria-label={t('menu.settings')}>
      <nav className="settings-nav" aria-label={t('menu.settings')}>
        <button type="button" className="row-btn settings-back" onClick={() => store.close()}>
          <Icon name="back" />
          <span>{t('settings.back')}</span>
        </button>
        {groups.map((g) => (
          <section key={g.heading ?? 'first'}>
            {g.heading && <h3 className="group-title">{t(g.heading)}</h3>}
            <ul className="plain-list">
              {g.tabs.map((name) => (
                <li key={name}>
                  <button
                    type="button"
                    className={`row-btn${name === tab ? ' active' : ''}`}
                    aria-current={name === tab ? 'page' : undefined}
                    data-settings-tab={name}
                    onClick={() => store.select(name)}
                  >
                    {t(`settings.tabs.${name}`)}
                  </button>
                </li>
              ))}
            </ul>
          </section>
        ))}
      </nav>
      <div className="settings-page">
        <h1>{t(`settings.tabs.${tab}`)}</h1>
        {tab === 'general' && <GeneralTab />}
        {tab === 'notifications' && <NotificationsTab />}
        {tab === 'storage' && <StorageTab store={store} />}
        {tab === 'shortcuts' && <ShortcutList />}
        {tab === 'updates' && <UpdatesTab />}
        {!['general', 'notifications', 'storage', 'shortcuts', 'updates'].includes(tab) && <p className="muted empty-state">{t('settings.notInThisBuild')}</p>}
      </div>
    </div>
  );
}

function GeneralTab() {
  const [theme, setThemeState] = useState<ThemeChoice>(readTheme);
  const [lang, setLang] = useState<Locale>(locale);
  const [sounds, setSounds] = useState(() => getItem('agent:uiSounds') !== '0');
  return (
    <div className="settings-rows">
      <div className="settings-row">
        <span>{t('frame.theme')}</span>
        <div className="menu-row" role="radiogroup" aria-label={t('frame.theme')}>
          {(['light', 'dark', 'system'] as const).map((c) => (
            <button
              key={c}
              type="button"
              role="radio"
              aria-checked={theme === c}
              className={`chip${theme === c ? ' active' : ''}`}
              onClick={() => {
                setTheme(c);
                setThemeState(c);
              }}
            >
              {t(`frame.themes.${c}`)}
            </button>
          ))}
        </div>
      </div>
      <label className="settings-row">
        <span>{t('settings.language')}</span>
        <select
          value={lang}
          onChange={(e) => {
            const l = e.target.value as Locale;
            setLang(l);
            void chooseLocale(l);
          }}
        >
          {SUPPORTED.map((l) => (
            <option key={l.code} value={l.code}>
              {l.label}
            </option>
          ))}
        </select>
      </label>
      <label className="settings-row">
        <span>
          {t('settings.uiSounds')}
          <span className="muted small block">{t('settings.uiSoundsHint')}</span>
        </span>
        <input
          type="checkbox"
          checked={sounds}
          onChange={(e) => {
            setSounds(e.target.checked);
            setItem('agent:uiSounds', e.target.checked ? '1' : '0');
          }}
        />
      </label>
    </div>
  );
}

interface StorageBreakdown {
  database_bytes: number;
  categories: { key: string; bytes: number }[];
  last_cleanup: string | null;
}

// The local index's size by category, from the dialog's cache (fetched when it opened), and a
// clean-up that answers with the new sizes.
function StorageTab({ store }: { store: SettingsStore }) {
  const key = 'settings:storage';
  const [, redraw] = useState(0);
  useEffect(() => store.cache.subscribe(key, () => redraw((n) => n + 1)), [store]);
  const [cleaning, setCleaning] = useState(false);
  const entry = store.cache.read(key);
  const data = entry.data as StorageBreakdown | undefined;
  if (!entry.hasData) return <p className={entry.error ? 'error' : 'muted loading'}>{entry.error ? humanizeError(entry.error) : t('frame.loading')}</p>;
  return (
    <div className="settings-rows">
      <div className="settings-row">
        <strong>{t('settings.storage.total')}</strong>
        <span>{formatSize(data?.database_bytes ?? 0)}</span>
      </div>
      {(data?.categories ?? []).map((c) => (
        <div key={c.key} className="settings-row">
          <span>{c.key}</span>
          <span className="muted">{formatSize(c.bytes)}</span>
        </div>
      ))}
      <div className="settings-row">
        <span className="muted small">
          {data?.last_cleanup ? t('settings.storage.lastCleanup', { date: new Date(data.last_cleanup).toLocaleString() }) : t('settings.storage.neverCleaned')}
        </span>
        <button
          type="button"
          className="small"
          disabled={cleaning}
          onClick={() => {
            setCleaning(true);
            void store.cache
              .fetch(key, () => invoke('storage_run_maintenance'))
              .finally(() => setCleaning(false));
          }}
        >
          {cleaning ? t('settings.storage.cleaning') : t('settings.storage.cleanUp')}
        </button>
      </div>
    </div>
  );
}

let notifyStore: NotifyStore | null = null;
function theNotifyStore(): NotifyStore {
  notifyStore ??= new NotifyStore();
  return notifyStore;
}

// Do Not Disturb for this person: kept on this computer at once, and in the profile where it can be.
function NotificationsTab({ store = theNotifyStore() }: { store?: NotifyStore }) {
  const [, redraw] = useState(0);
  useEffect(() => store.subscribe(() => redraw((n) => n + 1)), [store]);
  const on = store.isDndActive();
  return (
    <div className="settings-rows">
      <label className="settings-row">
        <span>
          {t('settings.pauseNotifications')}
          <span className="muted small block">{t('notify.quietHint')}</span>
        </span>
        <input type="checkbox" checked={on} onChange={(e) => void store.setDnd(e.target.checked).catch(() => {})} />
      </label>
    </div>
  );
}

// The updater's answer: the newer build's version, or none.
async function checkForUpdate(): Promise<string | null> {
  const v = await invoke<unknown>('updater|check');
  if (typeof v === 'string') return v || null;
  if (v && typeof v === 'object' && typeof (v as { version?: unknown }).version === 'string') return (v as { version: string }).version;
  return null;
}
let updateChecker: UpdateChecker | null = null;
function theUpdateChecker(): UpdateChecker {
  updateChecker ??= new UpdateChecker(checkForUpdate);
  return updateChecker;
}

// This build's version and the update: what a check found, with the action it allows. "Up to
// date" is said only after a check answered so.
export function UpdatesTab({ checker = theUpdateChecker() }: { checker?: UpdateChecker }) {
  const [state, setState] = useState<UpdateState>(() => checker.get());
  const [checked, setChecked] = useState(false);
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => checker.subscribe(setState), [checker]);
  useEffect(() => {
    invoke<string>('app|version').then(
      (v) => typeof v === 'string' && setVersion(v),
      () => {},
    );
  }, []);
  const check = () => {
    setChecked(true);
    void checker.runCheck();
  };
  return (
    <div className="settings-rows">
      {version && <p className="muted">{t('settings.updates.version', { version })}</p>}
      <div className="settings-row">
        <span role="status">
          {state.status === 'checking' && t('settings.updates.checking')}
          {state.status === 'available' && t('settings.updates.available', { version: state.version ?? '' })}
          {state.status === 'installing' && t('settings.updates.updating')}
          {state.status === 'error' && t(state.errorOrigin === 'install' ? 'settings.updates.installFailed' : 'settings.updates.checkFailed')}
          {state.status === 'idle' && checked && t('settings.updates.upToDate')}
        </span>
        {state.status === 'available' ? (
          <button type="button" className="primary small" onClick={() => void checker.install()}>
            {t('settings.updates.updateNow')}
          </button>
        ) : state.status === 'error' ? (
          <button type="button" className="small" onClick={() => (setChecked(true), void checker.retry())}>
            {t('signIn.tryAgain')}
          </button>
        ) : (
          <button type="button" className="small" disabled={state.status !== 'idle'} onClick={check}>
            {t('settings.updates.check')}
          </button>
        )}
      </div>
    </div>
  );
}

export function ShortcutList() {
  const groups = [...new Set(SHORTCUTS.map((s) => s.group))];
  return (
    <>
      {groups.map((g) => (
        <section key={g}>
          <h3 className="group-title">{g}</h3>
          <dl className="shortcut-list">
            {SHORTCUTS.filter((s) => s.group === g).map((s) => (
              <div key={s.action}>
                <dt>{s.label}</dt>
                <dd>{s.chords.map((c) => chordLabel(c)).join(' / ')}</dd>
              </div>
            ))}
          </dl>
        </section>
      ))}
    </>
  );
}
