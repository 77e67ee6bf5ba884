// The product-analytics client. This build has no analytics service: the client keeps the opt-out
// switch and the calling convention of the views, and records and sends nothing (its origins are
// not in the page's connect-src either).
import { invoke, invokeQuietly } from './bridge';

export const OPT_OUT_KEY = 'kaddis:telemetryOptOut';

export interface Analytics {
  capture(event: string, props?: Record<string, unknown>): void;
  identify(person: { id: string; email?: string; name?: string }): void;
  reset(): void;
  optedOut(): boolean;
  setOptOut(optedOut: boolean): void;
  // Applies the profile's opt-out to the local switch (an error reads as false).
  syncOptOutFromProfile(): Promise<void>;
}

export function createAnalytics(storage: Storage = localStorage): Analytics {
  return {
    capture() {},
    identify() {},
    reset() {},
    optedOut: () => storage.getItem(OPT_OUT_KEY) === '1',
    setOptOut(optedOut: boolean) {
      storage.setItem(OPT_OUT_KEY, optedOut ? '1' : '0');
      invokeQuietly('set_telemetry_opt_out', { optedOut });
    },
    async syncOptOutFromProfile() {
      let out = false;
      try {
        out = (await invoke<boolean>('get_telemetry_opt_out')) === true;
      } catch {
        out = false;
      }
      storage.setItem(OPT_OUT_KEY, out ? '1' : '0');
    },
  };
}

export function platformName(ua: string = navigator.userAgent): 'macos' | 'windows' | 'other' {
  if (/Mac OS X|Macintosh/i.test(ua)) return 'macos';
  if (/Windows/i.test(ua)) return 'windows';
  return 'other';
}
