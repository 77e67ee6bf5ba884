// The update checker of one window: a check at start and every 4 hours, at most one check or
// install at a time, and "Try again" that installs a known update or checks again.
import { invoke } from './bridge';

export type UpdateStatus = 'idle' | 'checking' | 'available' | 'installing' | 'error';
export interface UpdateState {
  status: UpdateStatus;
  version: string | null;
  error: string | null;
  errorOrigin: 'check' | 'install' | null;
}
export const CHECK_INTERVAL_MS = 14_400_000;

// The updater's check: the version of a newer build, or null when there is none.
export type CheckFn = () => Promise<string | null>;

export class UpdateChecker {
  private state: UpdateState = { status: 'idle', version: null, error: null, errorOrigin: null };
  private found: string | null = null;
  private readonly subs = new Set<(s: UpdateState) => void>();
  private timer: ReturnType<typeof setInterval> | null = null;

  constructor(
    private readonly check: CheckFn,
    private readonly call: typeof invoke = invoke,
  ) {}

  get(): UpdateState {
    return this.state;
  }
  subscribe(fn: (s: UpdateState) => void): () => void {
    this.subs.add(fn);
    return () => this.subs.delete(fn);
  }
  private set(s: Partial<UpdateState>): void {
    this.state = { ...this.state, ...s };
    for (const fn of [...this.subs]) fn(this.state);
  }
  private busy(): boolean {
    return this.state.status === 'checking' || this.state.status === 'installing';
  }

  start(): void {
    void this.runCheck();
    this.timer = setInterval(() => void this.runCheck(), CHECK_INTERVAL_MS);
  }
  stop(): void {
    if (this.timer) clearInterval(this.timer);
    this.timer = null;
  }

  async runCheck(): Promise<void> {
    if (this.busy()) return;
    this.set({ status: 'checking', error: null, errorOrigin: null });
    try {
      const version = await this.check();
      this.found = version;
      if (version) {
        console.info(`halvo: update ${version} available`);
        this.set({ status: 'available', version });
      } else {
        this.set({ status: 'idle', version: null });
      }
    } catch (e) {
      this.set({ status: 'error', error: String(e), errorOrigin: 'check' });
    }
  }

  async install(): Promise<void> {
    if (!this.found || this.state.status === 'installing') return;
    this.set({ status: 'installing', error: null, errorOrigin: null });
    try {
      await this.call('update_install_and_relaunch');
    } catch (e) {
      this.set({ status: 'error', error: String(e), errorOrigin: 'install' });
    }
  }

  async retry(): Promise<void> {
    if (this.state.errorOrigin === 'install' && this.found) return this.install();
    return this.runCheck();
  }
}
