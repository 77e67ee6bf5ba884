// The settings dialog's state (open, tab, the projects to focus) with its tab list, and its small
// query cache: one entry per key, a fetch in flight shared by every caller, listeners per entry.
import { Store } from '../lib/store';

export type SettingsTab =
  | 'general'
  | 'notifications'
  | 'agent'
  | 'voice'
  | 'calendar'
  | 'email'
  | 'members'
  | 'projects'
  | 'security'
  | 'shared'
  | 'usage'
  | 'storage'
  | 'shortcuts'
  | 'updates';

export interface SettingsState {
  open: boolean;
  tab: SettingsTab;
  focusProjectIds: string[];
}

export interface TabGroup {
  // An i18n key of the group's heading; none for the first group.
  heading: string | null;
  tabs: SettingsTab[];
}

export interface TabSupport {
  dictation: boolean;
  meetings: boolean;
  calendar: boolean;
  email: boolean;
}

// The tabs in their groups; voice, calendar and e-mail only where they can be used.
export function settingsTabs(s: TabSupport): TabGroup[] {
  const features: SettingsTab[] = ['agent'];
  if (s.dictation || s.meetings) features.push('voice');
  if (s.calendar) features.push('calendar');
  if (s.email) features.push('email');
  return [
    { heading: null, tabs: ['general', 'notifications'] },
    { heading: 'settings.groups.features', tabs: features },
    { heading: 'settings.groups.workspace', tabs: ['members', 'projects', 'security', 'shared'] },
    { heading: 'settings.groups.app', tabs: ['usage', 'storage', 'shortcuts', 'updates'] },
  ];
}

const TABS = new Set<string>(settingsTabs({ dictation: true, meetings: true, calendar: true, email: true }).flatMap((g) => g.tabs));

// Dictation and meetings are both set up on the voice tab; anything unknown opens general.
export function normalizeTab(tab: string | null | undefined): SettingsTab {
  if (tab === 'dictation' || tab === 'meetings') return 'voice';
  return tab && TABS.has(tab) ? (tab as SettingsTab) : 'general';
}

type Fetcher = () => Promise<unknown>;

interface Entry {
  data: unknown;
  hasData: boolean;
  error: unknown;
  inFlight: Promise<unknown> | null;
  version: number;
  listeners: Set<() => void>;
}

// The keyed cache the dialog's tabs read through.
export class SettingsCache {
  private entries = new Map<string, Entry>();

  private entry(key: string): Entry {
    let e = this.entries.get(key);
    if (!e) {
      e = { data: undefined, hasData: false, error: null, inFlight: null, version: 0, listeners: new Set() };
      this.entries.set(key, e);
    }
    return e;
  }

  read(key: string): { data: unknown; hasData: boolean; error: unknown; version: number } {
    const e = this.entry(key);
    return { data: e.data, hasData: e.hasData, error: e.error, version: e.version };
  }

  subscribe(key: string, fn: () => void): () => void {
    const e = this.entry(key);
    e.listeners.add(fn);
    return () => e.listeners.delete(fn);
  }

  // A fetch while one is in flight joins it; completion sets data or error, bumps the version and
  // tells the listeners.
  fetch(key: string, fetcher: Fetcher): Promise<unknown> {
    const e = this.entry(key);
    if (e.inFlight) return e.inFlight;
    const run = fetcher().then(
      (data) => {
        e.data = data;
        e.hasData = true;
        e.error = null;
      },
      (error) => {
        e.error = error;
      },
    );
    e.inFlight = run.then(() => {
      e.inFlight = null;
      e.version += 1;
      for (const fn of [...e.listeners]) fn();
      return e.data;
    });
    return e.inFlight;
  }
}

type Invoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;

// What opening the dialog fetches ahead, by cache key and command.
export const PREFETCH: ReadonlyArray<[string, string]> = [
  ['settings:onboarding-profile', 'get_onboarding_profile'],
  ['settings:members', 'list_members'],
  ['settings:teams', 'list_teams'],
  ['settings:org-admin', 'billing_access'],
  ['settings:project-trash', 'project_trash_list'],
  ['settings:telemetry-opt-out', 'get_telemetry_opt_out'],
  ['settings:storage', 'storage_breakdown'],
];

export class SettingsStore extends Store<SettingsState> {
  readonly cache = new SettingsCache();
  constructor(private readonly invoke: Invoke) {
    super({ open: false, tab: 'general', focusProjectIds: [] });
  }

  openAt(tab?: string | null, focusProjectIds: string[] = []): void {
    this.set({ open: true, tab: normalizeTab(tab), focusProjectIds });
    for (const [key, cmd] of PREFETCH) void this.cache.fetch(key, () => this.invoke(cmd));
  }

  select(tab: SettingsTab): void {
    this.set({ tab });
  }

  close(): void {
    this.set({ open: false, focusProjectIds: [] });
  }
}
