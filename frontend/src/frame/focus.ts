// The UI focus snapshot: what the user is looking at, merged from the frame and the views and sent
// to the back end at most once per 250 ms burst (failures ignored).
import { invokeQuietly } from '../lib/bridge';

export interface FocusSnapshot {
  section: string | null;
  docRelPath: string | null;
  docTitle: string | null;
  docMode: string | null;
  collectionRelPath: string | null;
  channelId: string | null;
  emailThreadId: string | null;
  calendarEventId: string | null;
  breadcrumb: string | null;
  selection: string | null;
}

const EMPTY: FocusSnapshot = {
  section: null,
  docRelPath: null,
  docTitle: null,
  docMode: null,
  collectionRelPath: null,
  channelId: null,
  emailThreadId: null,
  calendarEventId: null,
  breadcrumb: null,
  selection: null,
};

export class FocusReporter {
  private snap: FocusSnapshot = { ...EMPTY };
  private timer: unknown = null;
  constructor(
    private readonly send: (snapshot: Record<string, unknown>) => void = (s) => invokeQuietly('ui_set_focus', { snapshot: s }),
    private readonly setTimer: (fn: () => void, ms: number) => unknown = (fn, ms) => setTimeout(fn, ms),
    private readonly clearTimer: (h: unknown) => void = (h) => clearTimeout(h as number),
  ) {}

  get(): FocusSnapshot {
    return this.snap;
  }

  update(patch: Partial<FocusSnapshot>): void {
    const next = { ...this.snap, ...patch };
    if (next.selection != null) next.selection = next.selection.length ? next.selection.slice(0, 500) : null;
    this.snap = next;
    if (this.timer != null) this.clearTimer(this.timer);
    this.timer = this.setTimer(() => {
      this.timer = null;
      this.send({ ...this.snap, section: this.snap.section ?? '' });
    }, 250);
  }
}

export const focusReporter = new FocusReporter();
