// Notification preferences, Do Not Disturb (per computer, in local storage) and quiet hours: what
// decides whether a popup or a sound may interrupt the person.
import { invoke } from './bridge';

export type Delivery = 'popup' | 'badge' | 'off';
export interface Dnd {
  on: boolean;
  until: string | null;
}
export interface NotificationPrefs {
  popups: boolean;
  sounds: boolean;
  quietHours: { enabled: boolean; start: string; end: string };
  types: Record<string, Delivery>;
  dnd: Dnd;
}

export const DND_KEY = 'notify:dnd';

export function defaultPrefs(): NotificationPrefs {
  return {
    popups: true,
    sounds: true,
    quietHours: { enabled: false, start: '22:00', end: '08:00' },
    types: {
      dm: 'popup',
      mention: 'popup',
      threadReply: 'badge',
      agentBlocked: 'popup',
      agentTurn: 'badge',
      heartbeat: 'popup',
      calendar: 'popup',
      meetingNotes: 'popup',
      syncStalled: 'popup',
    },
    dnd: { on: false, until: null },
  };
}

// Missing fields take their defaults field by field; null reads as all defaults.
export function mergePrefs(raw: unknown): NotificationPrefs {
  const d = defaultPrefs();
  if (!raw || typeof raw !== 'object') return d;
  const r = raw as Partial<NotificationPrefs>;
  return {
    popups: typeof r.popups === 'boolean' ? r.popups : d.popups,
    sounds: typeof r.sounds === 'boolean' ? r.sounds : d.sounds,
    quietHours: { ...d.quietHours, ...(r.quietHours ?? {}) },
    types: { ...d.types, ...(r.types ?? {}) },
    dnd: r.dnd && typeof r.dnd === 'object' ? { on: !!r.dnd.on, until: r.dnd.until ?? null } : d.dnd,
  };
}

// "0" off, "1" on without end, or a JSON object; anything unreadable reads as off.
export function readDnd(stored: string | null): Dnd {
  if (stored === '1') return { on: true, until: null };
  if (!stored || stored === '0') return { on: false, until: null };
  try {
    const v = JSON.parse(stored);
    if (v && typeof v === 'object' && typeof v.on === 'boolean')
      return { on: v.on, until: typeof v.until === 'string' ? v.until : null };
  } catch {
    /* unreadable */
  }
  return { on: false, until: null };
}

export function writeDnd(d: Dnd): string {
  if (!d.on) return '0';
  return d.until ? JSON.stringify({ on: true, until: d.until }) : '1';
}

// On, and either without an end or with an end still ahead (an unreadable end counts as none).
export function dndActive(d: Dnd, now: number = Date.now()): boolean {
  if (!d.on) return false;
  if (!d.until) return true;
  const end = Date.parse(d.until);
  return Number.isNaN(end) ? true : end > now;
}

// "HH:MM" with hours capped at 23 and minutes at 59; anything else is 00:00.
export function minuteOfDay(hhmm: string): number {
  const m = /^(\d{1,2}):(\d{1,2})$/.exec(hhmm.trim());
  if (!m) return 0;
  return Math.min(Number(m[1]), 23) * 60 + Math.min(Number(m[2]), 59);
}

// The end ("HH:MM") of the quiet period the minute lies in, or null when quiet hours are not on.
export function quietHoursEnd(q: NotificationPrefs['quietHours'], now: Date = new Date()): string | null {
  if (!q.enabled) return null;
  const start = minuteOfDay(q.start);
  const end = minuteOfDay(q.end);
  if (start === end) return null;
  const m = now.getHours() * 60 + now.getMinutes();
  const inside = start < end ? m >= start && m < end : m >= start || m < end;
  return inside ? q.end : null;
}

export function popupAllowed(d: Dnd, ownMute: boolean, now: number = Date.now()): boolean {
  return !dndActive(d, now) && !ownMute;
}

export interface ChannelPref {
  level?: string | null;
  mutedUntil?: string | null;
}

export function effectiveLevel(p: ChannelPref | undefined, now: number = Date.now()): string {
  if (!p || !p.level || p.level === 'all') return 'all';
  if (p.mutedUntil) {
    const until = Date.parse(p.mutedUntil);
    if (!Number.isNaN(until) && until <= now) return 'all';
  }
  return p.level;
}

const MAX_TIMER = 2147483647;

// One window's view of the preferences and Do Not Disturb.
export class NotifyStore {
  private prefs: NotificationPrefs | null = null;
  private loading: Promise<NotificationPrefs> | null = null;
  private dnd: Dnd;
  private switchedHere = false;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private readonly subs = new Set<() => void>();

  constructor(
    private readonly storage: Storage = localStorage,
    private readonly call: typeof invoke = invoke,
  ) {
    this.dnd = readDnd(storage.getItem(DND_KEY));
    this.arm();
  }

  subscribe(fn: () => void): () => void {
    this.subs.add(fn);
    return () => this.subs.delete(fn);
  }
  private notify(): void {
    for (const fn of [...this.subs]) fn();
  }

  dndState(): Dnd {
    return this.dnd;
  }
  isDndActive(now = Date.now()): boolean {
    return dndActive(this.dnd, now);
  }

  // Concurrent loads share one request; the profile's dnd replaces the local one only the first
  // time and only when the person has not switched it in this window.
  load(): Promise<NotificationPrefs> {
    if (this.prefs) return Promise.resolve(this.prefs);
    if (!this.loading) {
      this.loading = this.call<unknown>('get_notification_prefs')
        .then((raw) => {
          const p = mergePrefs(raw);
          this.prefs = p;
          if (!this.switchedHere && writeDnd(p.dnd) !== writeDnd(this.dnd)) this.applyDnd(p.dnd);
          this.notify();
          return p;
        })
        .finally(() => {
          this.loading = null;
        });
    }
    return this.loading;
  }

  async setDnd(on: boolean, until: string | null = null): Promise<void> {
    this.switchedHere = true;
    this.applyDnd({ on, until: on ? until : null });
    const prefs = this.prefs ?? (await this.load());
    await this.save({ ...prefs, dnd: this.dnd });
  }

  // Shown at once; a failed save puts the previous preferences back and passes the error on.
  async save(next: NotificationPrefs): Promise<void> {
    const previous = this.prefs;
    this.prefs = next;
    this.notify();
    try {
      await this.call('save_notification_prefs', { prefs: next });
    } catch (e) {
      this.prefs = previous;
      this.notify();
      throw e;
    }
  }

  private applyDnd(d: Dnd): void {
    this.dnd = d;
    this.storage.setItem(DND_KEY, writeDnd(d));
    this.arm();
    this.notify();
  }

  // Recomputes the state 50 ms after the end passes.
  private arm(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    if (!this.dnd.on || !this.dnd.until) return;
    const end = Date.parse(this.dnd.until);
    if (Number.isNaN(end)) return;
    const delay = Math.min(Math.max(end - Date.now(), 0) + 50, MAX_TIMER);
    this.timer = setTimeout(() => this.notify(), delay);
  }

  dispose(): void {
    if (this.timer) clearTimeout(this.timer);
  }
}
