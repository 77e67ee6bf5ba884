// The main window's frame: the left sidebar (history buttons, section bar, the section's sidebar,
// the account menu), the active section's main area (kept mounted once visited), the banners, the
// command palette, the shortcuts dialog and the agents' navigation requests.
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { invoke, subscribe } from '../lib/bridge';
import { t } from '../lib/i18n';
import { getItem, setItem } from '../lib/storage';
import { navActions } from '../nav/nav';
import type { Location, Section } from '../nav/places';
import { Palette } from '../palette/Palette';
import type { SessionUser } from '../pages/MainPage';
import { displayName } from '../pages/MainPage';
import { WikiMain } from '../wiki/WikiMain';
import { WikiSidebar } from '../wiki/WikiSidebar';
import { WikiStore } from '../wiki/store';
import { RecentlyDeleted } from '../wiki/RecentlyDeleted';
import { SpaceSync } from '../wiki/sync';
import { AccountMenu } from './AccountMenu';
import { Banners } from './Banners';
import { ConfirmAction, ServerNotice, SkillHealed, TwoVersions } from './Notices';
import { SettingsDialog, ShortcutList } from './SettingsDialog';
import { SettingsStore } from './settings';
import { focusReporter } from './focus';
import { Icon } from './Icon';
import { isEditable, matchShortcut, type FrameAction } from './shortcuts';
import { applyTheme, watchSystemTheme } from './theme';

const SIDEBAR_MIN = 240;
const SIDEBAR_MAX = 480;

function readWidth(): number {
  const n = Number(getItem('wiki:sidebarWidth'));
  return Number.isFinite(n) && n >= SIDEBAR_MIN && n <= SIDEBAR_MAX ? n : SIDEBAR_MIN;
}

let settingsStore: SettingsStore | null = null;
export function theSettingsStore(): SettingsStore {
  settingsStore ??= new SettingsStore((cmd, args) => invoke(cmd, args));
  return settingsStore;
}

let wikiStore: WikiStore | null = null;
function theWikiStore(): WikiStore {
  wikiStore ??= new WikiStore({ nav: navActions });
  return wikiStore;
}
let spaceSync: SpaceSync | null = null;
function theSpaceSync(): SpaceSync {
  spaceSync ??= new SpaceSync(theWikiStore());
  return spaceSync;
}

interface AgentToast {
  text: string;
  follow?: () => void;
}

export function Frame({ user }: { user: SessionUser }) {
  const [section, setSection] = useState<Section>('home');
  const [visited, setVisited] = useState<ReadonlySet<Section>>(new Set(['home']));
  const [collapsed, setCollapsed] = useState(() => getItem('wiki:sidebarCollapsed') === '1');
  const [width, setWidth] = useState(readWidth);
  const [emailOn, setEmailOn] = useState(false);
  const [calendarOn, setCalendarOn] = useState(false);
  const [paletteOpen, setPaletteOpen] = useState(false);
  const [shortcutsOpen, setShortcutsOpen] = useState(false);
  const [deletedOf, setDeletedOf] = useState<string | null>(null);
  const [agentToast, setAgentToast] = useState<AgentToast | null>(null);
  const [voice, setVoice] = useState({ dictation: false, meetings: false });
  const wiki = theWikiStore();
  const settings = theSettingsStore();
  const settingsOpen = useSyncExternalStore(settings.subscribe, () => settings.get().open);
  const nav = useSyncExternalStore(navActions.subscribe, navActions.snapshot);

  const activate = useCallback((s: Section) => {
    setSection(s);
    setVisited((v) => (v.has(s) ? v : new Set([...v, s])));
  }, []);

  useEffect(() => {
    navActions.bindShell(activate);
    navActions.register('home', {
      getLoc: () => ({ section: 'home', space: 'my-space', projectId: null, sessionKey: null }),
      applyLoc: () => {},
      describe: () => undefined,
    });
    void wiki.start();
    theSpaceSync().start();
  }, [activate, wiki]);

  // Theme, enable flags (asked again when the window gains focus) and the page's text selection.
  useEffect(() => {
    applyTheme();
    const unwatch = watchSystemTheme();
    const flags = () => {
      invoke<boolean>('email_enabled').then((v) => setEmailOn(v === true), () => setEmailOn(false));
      invoke<boolean>('calendar_enabled').then((v) => setCalendarOn(v === true), () => setCalendarOn(false));
    };
    flags();
    const sel = () => focusReporter.update({ selection: String(document.getSelection() ?? '') || null });
    window.addEventListener('focus', flags);
    document.addEventListener('selectionchange', sel);
    return () => {
      unwatch();
      window.removeEventListener('focus', flags);
      document.removeEventListener('selectionchange', sel);
    };
  }, []);

  // The focus snapshot has no section while the settings are open.
  useEffect(() => {
    focusReporter.update({ section: settingsOpen ? null : section });
  }, [settingsOpen, section]);

  useEffect(() => {
    invoke<{ dictation?: boolean; meetings?: boolean }>('voice_platform_support').then(
      (v) => setVoice({ dictation: v?.dictation === true, meetings: v?.meetings === true }),
      () => {},
    );
  }, []);

  useEffect(() => {
    if ((section === 'email' && !emailOn) || (section === 'calendar' && !calendarOn)) navActions.go('home');
  }, [section, emailOn, calendarOn]);

  const toggleSidebar = useCallback(() => {
    setCollapsed((c) => {
      setItem('wiki:sidebarCollapsed', c ? '0' : '1');
      return !c;
    });
  }, []);

  const runAction = useCallback(
    (a: FrameAction) => {
      switch (a) {
        case 'openPalette':
          return setPaletteOpen(true);
        case 'openShortcuts':
          return setShortcutsOpen(true);
        case 'openSettings':
          return settings.openAt('general');
        case 'goHome':
          return navActions.go('home');
        case 'goWiki':
          return navActions.go('wiki');
        case 'goEmail':
          return emailOn && navActions.go('email');
        case 'goCalendar':
          return calendarOn && navActions.go('calendar');
        case 'toggleSidebar':
          return toggleSidebar();
        case 'navBack':
          return navActions.goBack();
        case 'navForward':
          return navActions.goForward();
        case 'newDoc':
          navActions.go('wiki');
          return void wiki.createDoc(wiki.get().open.kind === 'folder' ? (wiki.get().open as { path: string }).path : '');
        default:
          return undefined;
      }
    },
    [emailOn, calendarOn, toggleSidebar, wiki, settings],
  );

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const a = matchShortcut(e, isEditable(document.activeElement));
      if (!a) return;
      e.preventDefault();
      runAction(a);
    };
    const onFrame = (e: Event) => {
      const a = (e as CustomEvent<string>).detail as FrameAction;
      if (a && !['newDoc', 'newProject', 'newSession'].includes(a)) runAction(a);
    };
    window.addEventListener('keydown', onKey);
    window.addEventListener('halvo:frame-shortcut', onFrame);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('halvo:frame-shortcut', onFrame);
    };
  }, [runAction]);

  // Requests of agents to move the view; never applied while the user types.
  useEffect(
    () =>
      subscribe<{ kind?: string; target?: string; homeProjectId?: string; spaceId?: string }>('ui://navigate', (req) => {
        if (!req?.kind || !req.target) return;
        let apply: (() => void) | null = null;
        let text = '';
        if (req.kind === 'section' && ['home', 'wiki', 'email', 'calendar'].includes(req.target)) {
          const s = req.target as Section;
          if ((s === 'email' && !emailOn) || (s === 'calendar' && !calendarOn)) return;
          apply = () => navActions.go(s);
          text = t('frame.agentWent', { section: t(`frame.section.${s}`) });
        } else if ((req.kind === 'doc' || req.kind === 'collection') && !req.homeProjectId) {
          const target = req.target;
          const spaceId = req.spaceId ?? wiki.get().focused ?? '';
          const loc: Location = { section: 'wiki', loc: { kind: req.kind === 'doc' ? 'doc' : 'coll', spaceId, path: target } };
          apply = () => navActions.open(loc);
          text = t('frame.agentOpened', { name: target.split('/').pop() ?? target });
        }
        if (!apply) return;
        if (isEditable(document.activeElement)) setAgentToast({ text, follow: apply });
        else apply();
      }),
    [emailOn, calendarOn, wiki],
  );
  // Links handed to the application ("Copy link" of a document) open in the Wiki.
  useEffect(
    () =>
      subscribe<string[]>('deep-link://new-url', (urls) => {
        for (const url of Array.isArray(urls) ? urls : []) {
          if (!/^halvo:\/\/doc\//i.test(url)) continue;
          navActions.go('wiki');
          const problem = wiki.openDeepLink(url);
          if (problem) setAgentToast({ text: t(problem) });
        }
      }),
    [wiki],
  );
  useEffect(() => {
    if (!agentToast) return;
    const h = setTimeout(() => setAgentToast(null), 8000);
    return () => clearTimeout(h);
  }, [agentToast]);

  const drag = useRef<{ x: number; w: number } | null>(null);
  const onDragStart = (e: React.PointerEvent) => {
    drag.current = { x: e.clientX, w: width };
    (e.target as HTMLElement).setPointerCapture?.(e.pointerId);
  };
  const onDragMove = (e: React.PointerEvent) => {
    if (!drag.current) return;
    const w = Math.min(SIDEBAR_MAX, Math.max(SIDEBAR_MIN, drag.current.w + e.clientX - drag.current.x));
    setWidth(w);
  };
  const onDragEnd = () => {
    if (drag.current) setItem('wiki:sidebarWidth', String(width));
    drag.current = null;
  };

  const sections: Section[] = ['home', 'wiki', ...(emailOn ? (['email'] as const) : []), ...(calendarOn ? (['calendar'] as const) : [])];

  return (
    <div className="frame" data-phase="signed-in" data-section={section}>
      <Banners onSignIn={() => void invoke('login').catch(() => {})} />
      {settingsOpen && <SettingsDialog store={settings} support={{ ...voice, calendar: calendarOn, email: emailOn }} />}
      <div className="frame-body" hidden={settingsOpen}>
        {!collapsed && (
          <aside className="sidebar" style={{ width }} aria-label={t('frame.sidebar')}>
            <div className="drag-strip">
              <button type="button" className="icon-btn" title={t('frame.back')} aria-label={t('frame.back')} disabled={!nav.canBack} onClick={() => navActions.goBack()}>
                <Icon name="back" />
              </button>
              <button type="button" className="icon-btn" title={t('frame.forward')} aria-label={t('frame.forward')} disabled={!nav.canForward} onClick={() => navActions.goForward()}>
                <Icon name="forward" />
              </button>
              <span className="grow" />
              <button type="button" className="icon-btn" title={t('frame.hideSidebar')} aria-label={t('frame.hideSidebar')} onClick={toggleSidebar}>
                <Icon name="sidebar" />
              </button>
            </div>
            <nav className="section-bar" aria-label={t('frame.sections')}>
              {sections.map((s) => (
                <button
                  key={s}
                  type="button"
                  className={`section-tab${s === section ? ' active' : ''}`}
                  aria-current={s === section ? 'page' : undefined}
                  title={t(`frame.section.${s}`)}
                  aria-label={t(`frame.section.${s}`)}
                  data-section-tab={s}
                  onClick={() => navActions.go(s)}
                >
                  <Icon name={s} />
                  {s === section && <span>{t(`frame.section.${s}`)}</span>}
                </button>
              ))}
              <span className="grow" />
              <button type="button" className="icon-btn search-btn" title={t('frame.search')} aria-label={t('frame.search')} onClick={() => setPaletteOpen(true)}>
                <Icon name="search" />
              </button>
            </nav>
            <div className="section-sidebar">
              {section === 'wiki' && <WikiSidebar store={wiki} sync={theSpaceSync()} />}
              {section === 'home' && <HomeSidebar />}
              {(section === 'email' || section === 'calendar') && <p className="muted empty-state pad">{t('frame.sectionSoon')}</p>}
            </div>
            <AccountMenu user={user} onSettings={() => settings.openAt('general')} />
            <div className="resize-edge" title={t('frame.dragToResize')} onPointerDown={onDragStart} onPointerMove={onDragMove} onPointerUp={onDragEnd} />
          </aside>
        )}
        <main className="main-area">
          {collapsed && (
            <button type="button" className="icon-btn show-sidebar" title={t('frame.showSidebar')} aria-label={t('frame.showSidebar')} onClick={toggleSidebar}>
              <Icon name="sidebar" />
            </button>
          )}
          {visited.has('home') && (
            <div className="section-main" hidden={section !== 'home'}>
              <HomeMain user={user} />
            </div>
          )}
          {visited.has('wiki') && (
            <div className="section-main" hidden={section !== 'wiki'}>
              <WikiMain store={wiki} />
            </div>
          )}
          {(['email', 'calendar'] as const).map(
            (s) =>
              visited.has(s) && (
                <div key={s} className="section-main" hidden={section !== s}>
                  <div className="empty-page">
                    <p className="muted empty-state">{t('frame.sectionSoon')}</p>
                  </div>
                </div>
              ),
          )}
        </main>
      </div>
      {paletteOpen && <Palette store={wiki} sync={theSpaceSync()} onRecentlyDeleted={setDeletedOf} section={section} sidebarHidden={collapsed} onToggleSidebar={toggleSidebar} onClose={() => setPaletteOpen(false)} />}
      {shortcutsOpen && <ShortcutsDialog onClose={() => setShortcutsOpen(false)} />}
      {deletedOf && <RecentlyDeleted store={wiki} spaceId={deletedOf} onClose={() => setDeletedOf(null)} />}
      <ConfirmAction />
      <SkillHealed />
      <ServerNotice />
      <TwoVersions
        onReview={(projectId, relPath) => {
          navActions.go('wiki');
          wiki.openIn(projectId, 'doc', relPath);
        }}
      />
      {agentToast && (
        <div className="toast" role="status">
          <span>{agentToast.text}</span>
          {agentToast.follow && (
            <button type="button" className="link" onClick={() => (agentToast.follow?.(), setAgentToast(null))}>
              {t('frame.follow')}
            </button>
          )}
          <button type="button" className="icon-btn" aria-label={t('frame.dismiss')} onClick={() => setAgentToast(null)}>
            <Icon name="close" />
          </button>
        </div>
      )}
    </div>
  );
}

function useRecents() {
  return useSyncExternalStore(navActions.subscribeRecents, navActions.getRecents);
}

function HomeSidebar() {
  const recents = useRecents();
  return (
    <div className="pad">
      <h3 className="group-title">{t('frame.recent')}</h3>
      {recents.length === 0 ? (
        <p className="muted small empty-state">{t('frame.noRecents')}</p>
      ) : (
        <ul className="plain-list">
          {recents.map((r) => (
            <li key={r.key}>
              <button type="button" className="row-btn" onClick={() => navActions.open(r.loc)}>
                <Icon name={r.icon.kind === 'page' ? r.icon.page : r.icon.item} />
                <span className="ellipsis">{r.title || t(`frame.section.${r.loc.section}`)}</span>
                {r.context && <span className="muted small">{r.context}</span>}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function HomeMain({ user }: { user: SessionUser }) {
  return (
    <div className="empty-page home-main">
      <h1 className="who">
        {t('frame.hello', { name: user.first_name || displayName(user) })}
      </h1>
      <p className="muted">{t('frame.homeLead')}</p>
      <button type="button" className="primary" onClick={() => navActions.go('wiki')}>
        {t('frame.openWiki')}
      </button>
    </div>
  );
}

function ShortcutsDialog({ onClose }: { onClose: () => void }) {
  useEffect(() => {
    const k = (e: KeyboardEvent) => e.key === 'Escape' && onClose();
    window.addEventListener('keydown', k);
    return () => window.removeEventListener('keydown', k);
  }, [onClose]);
  return (
    <div className="overlay" onClick={onClose}>
      <div className="dialog" role="dialog" aria-modal="true" aria-label={t('frame.shortcuts')} onClick={(e) => e.stopPropagation()}>
        <h2>{t('frame.shortcuts')}</h2>
        <ShortcutList />
        <button type="button" className="primary" onClick={onClose} autoFocus>
          {t('frame.close')}
        </button>
      </div>
    </div>
  );
}
