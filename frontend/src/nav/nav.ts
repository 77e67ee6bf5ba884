// The main window's one navigation model: sections register how to read, apply and describe their
// locations; the history stack with back and forward; the recent places kept in browser storage per
// workspace.
import { getItem, setItem } from '../lib/storage';
import {
  type Description,
  type Location,
  type Recent,
  type Section,
  defaultDescription,
  defaultLocation,
  mergeRecents,
  placeKey,
  pushRecent,
  readRecents,
  sameLoc,
} from './places';

export interface SectionHooks {
  getLoc(): Location | null;
  applyLoc(loc: Location): void;
  describe(loc: Location): Description;
}

export interface NavSnapshot {
  stack: readonly Location[];
  index: number;
  canBack: boolean;
  canForward: boolean;
}

export class Nav {
  private stack: Location[] = [];
  private index = -1;
  private snap: NavSnapshot = { stack: [], index: -1, canBack: false, canForward: false };
  private readonly sections = new Map<Section, SectionHooks>();
  private readonly pending = new Map<Section, Location>();
  private activate: ((s: Section) => void) | null = null;
  private applying = false;
  private recents: Recent[] = [];
  private scope: string | null = null;
  private readonly listeners = new Set<() => void>();
  private readonly recentListeners = new Set<() => void>();

  constructor(private readonly now: () => number = () => Date.now()) {}

  subscribe = (fn: () => void): (() => void) => {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  };
  subscribeRecents = (fn: () => void): (() => void) => {
    this.recentListeners.add(fn);
    return () => this.recentListeners.delete(fn);
  };
  snapshot = (): NavSnapshot => this.snap;
  getRecents = (): readonly Recent[] => this.recents;

  register(section: Section, hooks: SectionHooks): void {
    this.sections.set(section, hooks);
    const loc = this.pending.get(section);
    if (loc) {
      this.pending.delete(section);
      this.applyTo(loc);
    }
  }

  bindShell(activate: (s: Section) => void): void {
    this.activate = activate;
  }

  record(loc: Location): void {
    if (this.applying) return;
    this.noteRecent(loc);
    if (sameLoc(loc, this.stack[this.index])) return;
    this.push(loc);
  }

  open(loc: Location): void {
    if (!sameLoc(loc, this.stack[this.index])) this.push(loc);
    this.applyTo(loc);
  }

  go(section: Section): void {
    this.activate?.(section);
    const hooks = this.sections.get(section);
    this.record(hooks?.getLoc() ?? defaultLocation(section));
  }

  reveal(section: Section): void {
    this.activate?.(section);
  }

  goBack(): void {
    if (this.index <= 0) return;
    this.index -= 1;
    this.changed();
    this.applyTo(this.stack[this.index]);
  }

  goForward(): void {
    if (this.index >= this.stack.length - 1) return;
    this.index += 1;
    this.changed();
    this.applyTo(this.stack[this.index]);
  }

  bindRecents(scope: string): void {
    this.scope = scope;
    let stored: unknown = [];
    try {
      stored = JSON.parse(getItem(`nav:recents:${scope}`) ?? '[]');
    } catch {
      stored = [];
    }
    this.recents = mergeRecents(this.recents, readRecents(stored));
    this.recentsChanged();
  }

  refreshRecents(): void {
    const out: Recent[] = [];
    for (const r of this.recents) {
      const d = this.describe(r.loc);
      if (d === 'gone') continue;
      out.push(d ? { ...r, title: d.title ?? r.title, icon: d.icon ?? r.icon, context: d.context ?? r.context } : r);
    }
    this.recents = out;
    this.recentsChanged();
  }

  private describe(loc: Location): Description {
    try {
      return this.sections.get(loc.section)?.describe(loc);
    } catch {
      return undefined;
    }
  }

  private applyTo(loc: Location): void {
    this.activate?.(loc.section);
    const hooks = this.sections.get(loc.section);
    if (!hooks) {
      this.pending.set(loc.section, loc);
      return;
    }
    this.applying = true;
    try {
      hooks.applyLoc(loc);
    } finally {
      this.applying = false;
    }
    this.noteRecent(loc);
  }

  private push(loc: Location): void {
    this.stack = [...this.stack.slice(0, this.index + 1), loc];
    this.index = this.stack.length - 1;
    this.changed();
  }

  private noteRecent(loc: Location): void {
    const key = placeKey(loc);
    if (!key) return;
    const d = this.describe(loc);
    if (d === 'gone') {
      if (this.recents.some((r) => r.key === key)) {
        this.recents = this.recents.filter((r) => r.key !== key);
        this.recentsChanged();
      }
      return;
    }
    const old = this.recents.find((r) => r.key === key);
    const fallback = defaultDescription(loc);
    const title = d?.title ?? old?.title ?? fallback?.title;
    const icon = d?.icon ?? old?.icon ?? fallback?.icon;
    if (title === undefined || !icon) return;
    const context = d?.context ?? old?.context;
    this.recents = pushRecent(this.recents, { key, loc, title, icon, ...(context ? { context } : {}), at: this.now() });
    this.recentsChanged();
  }

  private changed(): void {
    this.snap = {
      stack: this.stack,
      index: this.index,
      canBack: this.index > 0,
      canForward: this.index < this.stack.length - 1,
    };
    for (const fn of [...this.listeners]) fn();
  }

  private recentsChanged(): void {
    if (this.scope) setItem(`nav:recents:${this.scope}`, JSON.stringify(this.recents));
    for (const fn of [...this.recentListeners]) fn();
  }
}

// The main window's instance.
export const navActions = new Nav();
