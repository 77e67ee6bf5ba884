// The text catalogue: English and Brazilian Portuguese, "{{name}}" placeholders, "_one"/"_other"
// plurals by `count`, "." as key separator, English as fallback; a missing key shows its last
// segment. The Portuguese catalogue is loaded only when it is used.
import en from '../locales/en';
import { invoke, invokeQuietly } from './bridge';

export type Locale = 'en' | 'pt-BR';
export const SUPPORTED: ReadonlyArray<{ code: Locale; label: string }> = [
  { code: 'en', label: 'English' },
  { code: 'pt-BR', label: 'Português (BR)' },
];
export const LOCALE_KEY = 'kaddis.locale';

export type Catalog = { [key: string]: string | Catalog };
type Vars = Record<string, string | number>;

const catalogs: Partial<Record<Locale, Catalog>> = { en };
let currentLocale: Locale = 'en';
const subscribers = new Set<() => void>();

export function isSupported(v: unknown): v is Locale {
  return v === 'en' || v === 'pt-BR';
}

function lookup(cat: Catalog | undefined, key: string): string | undefined {
  let node: string | Catalog | undefined = cat;
  for (const part of key.split('.')) {
    if (!node || typeof node === 'string') return undefined;
    node = node[part];
  }
  return typeof node === 'string' ? node : undefined;
}

function fill(text: string, vars?: Vars): string {
  if (!vars) return text;
  return text.replace(/\{\{\s*([\w.]+)\s*\}\}/g, (m, name: string) => (name in vars ? String(vars[name]) : m));
}

export function translate(locale: Locale, key: string, vars?: Vars): string {
  const cat = catalogs[locale];
  const find = (k: string) => lookup(cat, k) ?? lookup(catalogs.en, k);
  let text: string | undefined;
  if (vars && typeof vars.count === 'number') text = find(`${key}_${vars.count === 1 ? 'one' : 'other'}`);
  text ??= find(key);
  if (text === undefined) return key.split('.').pop() ?? key;
  return fill(text, vars);
}

export function t(key: string, vars?: Vars): string {
  return translate(currentLocale, key, vars);
}

export function locale(): Locale {
  return currentLocale;
}

export function onLocaleChange(fn: () => void): () => void {
  subscribers.add(fn);
  return () => subscribers.delete(fn);
}

// The language at start: the stored one when supported, else Portuguese for any browser language
// beginning with "pt", else English.
export function initialLocale(stored: string | null, languages: readonly string[]): Locale {
  if (isSupported(stored)) return stored;
  if (languages.some((l) => l.toLowerCase().startsWith('pt'))) return 'pt-BR';
  return 'en';
}

export type CatalogLoader = (l: Locale) => Promise<Catalog>;
const defaultLoader: CatalogLoader = async () => (await import('../locales/pt-BR')).default;

async function ensureCatalog(l: Locale, loader: CatalogLoader): Promise<void> {
  if (!catalogs[l]) catalogs[l] = await loader(l);
}

function switchTo(l: Locale): void {
  currentLocale = l;
  if (typeof document !== 'undefined') document.documentElement.lang = l;
  for (const fn of [...subscribers]) fn();
}

export interface BootOptions {
  storage?: Storage;
  languages?: readonly string[];
  loader?: CatalogLoader;
  // Reports a catalogue that failed to load (kind "i18n catalog <lang>").
  onCatalogFailure?: (kind: string, error: unknown) => void;
}

// Chooses and loads the language, tells the back end, then follows the profile's language.
export async function bootLocale(opts: BootOptions = {}): Promise<Locale> {
  const storage = opts.storage ?? localStorage;
  const loader = opts.loader ?? defaultLoader;
  const wanted = initialLocale(storage.getItem(LOCALE_KEY), opts.languages ?? navigator.languages ?? []);
  let chosen: Locale = 'en';
  if (wanted !== 'en') {
    try {
      await ensureCatalog(wanted, loader);
      chosen = wanted;
    } catch (e) {
      opts.onCatalogFailure?.(`i18n catalog ${wanted}`, e);
    }
  }
  switchTo(chosen);
  invokeQuietly('set_ui_locale', { locale: chosen });
  try {
    const profile = await invoke<unknown>('get_locale');
    if (isSupported(profile) && profile !== currentLocale) {
      await ensureCatalog(profile, loader);
      switchTo(profile);
      invokeQuietly('set_ui_locale', { locale: profile });
      storage.setItem(LOCALE_KEY, profile);
    }
  } catch {
    /* the profile's language is optional */
  }
  return currentLocale;
}

// The user's choice in settings.
export async function chooseLocale(l: Locale, storage: Storage = localStorage, loader = defaultLoader): Promise<void> {
  await ensureCatalog(l, loader);
  switchTo(l);
  invokeQuietly('set_ui_locale', { locale: l });
  storage.setItem(LOCALE_KEY, l);
  invokeQuietly('set_locale', { locale: l });
}

// Tests reset the module's state.
export function resetI18n(): void {
  for (const k of Object.keys(catalogs)) if (k !== 'en') delete catalogs[k as Locale];
  currentLocale = 'en';
}

// "now", minutes, hours, days, months of 30 days, years; an unreadable date gives "".
export function relativeTime(date: string | number | Date, now: number = Date.now(), l: Locale = currentLocale): string {
  const at = date instanceof Date ? date.getTime() : typeof date === 'number' ? date : Date.parse(date);
  if (!Number.isFinite(at)) return '';
  const rtf = new Intl.RelativeTimeFormat(l, { numeric: 'auto' });
  const secs = Math.round((at - now) / 1000);
  const abs = Math.abs(secs);
  if (abs < 60) return rtf.format(0, 'second');
  if (abs < 3600) return rtf.format(Math.trunc(secs / 60), 'minute');
  if (abs < 86400) return rtf.format(Math.trunc(secs / 3600), 'hour');
  if (abs < 30 * 86400) return rtf.format(Math.trunc(secs / 86400), 'day');
  if (abs < 365 * 86400) return rtf.format(Math.trunc(secs / (30 * 86400)), 'month');
  return rtf.format(Math.trunc(secs / (365 * 86400)), 'year');
}
