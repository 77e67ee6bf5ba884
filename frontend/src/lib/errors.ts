// humanizeError: the one function that turns a command's error into the text a person sees. Known
// back-end sentences map to catalogue texts; a plain English sentence is tidied and shown; anything
// technical becomes the fallback, so raw internals never reach the screen.
import { locale, t } from './i18n';

type Rule = { key: string; re: RegExp; vars?: (m: RegExpMatchArray) => Record<string, string> };

const settingsLabel = () => ({ settings: t('menu.settings') });

// In the order they are tried; the first match wins.
const RULES: Rule[] = [
  {
    key: 'errors.pathIsShortcut',
    re: /^(.+?) (?:is a shortcut on this computer, not a file or folder\.|é um atalho neste computador, não um arquivo ou pasta\.)/i,
    vars: (m) => ({ path: m[1] }),
  },
  { key: 'errors.integrationsUnavailable', re: /integrations are not available/i },
  { key: 'errors.signInUnfinished', re: /sign-in did not finish|browser did not come back/i },
  { key: 'errors.claudeMissing', re: /claude binary not found/i, vars: settingsLabel },
  { key: 'errors.codexMissing', re: /codex binary not found/i, vars: settingsLabel },
  {
    key: 'errors.claudeSignedOut',
    re: /claude code is signed out on this (?:computer|machine)|invalid api key|run \/login|oauth token.*(?:expired|revoked|missing)/i,
    vars: settingsLabel,
  },
  { key: 'errors.codexSignedOut', re: /not logged in|codex login/i, vars: settingsLabel },
  { key: 'errors.tooManyOpenFiles', re: /os error 24|too many open files/i },
  { key: 'errors.docGone', re: /\bdoc(?:ument)? not found/i },
  { key: 'errors.collectionGone', re: /\bcollection not found/i },
  { key: 'errors.viewGone', re: /\bview not found/i },
  { key: 'errors.recordGone', re: /\brecord not found/i },
  {
    key: 'errors.nameTaken',
    re: /\bAn? (?:option|property) named "([^"]*)" already exists/i,
    vars: (m) => ({ name: m[1] }),
  },
  { key: 'errors.spaceBusy', re: /This Space is syncing right now|another operation is using this Space/i },
  { key: 'settings.updates.upToDate', re: /release feed offers no newer build/i },
  { key: 'errors.fieldTooLong', re: /(?:title|description|location) too long \(max (\d+)/i, vars: (m) => ({ max: m[1] }) },
  {
    key: 'errors.googleReconnect',
    re: /^(?:Google token refresh failed|Google code exchange failed|Google did not return|Google returned an error)/i,
    vars: settingsLabel,
  },
  { key: 'errors.signedOut', re: /^(?:WorkOS authenticate failed|WorkOS refresh failed)/i },
  {
    key: 'errors.micUnavailable',
    re: /Could not start recording|No input device found|AudioRecorder|open recorder|Unsupported sample format/i,
  },
  { key: 'errors.stillStarting', re: /is not initialized|App state is not available|Recorder not available/i },
  { key: 'errors.generalChannelFixed', re: /the #general channel/i },
  { key: 'errors.groupDmLimit', re: /a group DM holds at most/i },
  { key: 'errors.messageTooLong', re: /message too long/i },
  { key: 'errors.taskGone', re: /\btask not found/i },
  {
    key: 'errors.publishHigherVersion',
    re: /Publish a version higher than (\S+?)\.?\s*$/i,
    vars: (m) => ({ version: m[1] }),
  },
  { key: 'errors.offline', re: /error sending request|connection refused|dns error|operation timed out|network/i },
  { key: 'errors.signedOut', re: /no session|not signed in|unauthorized/i },
  { key: 'errors.stillStarting', re: /pool timed out/i },
  {
    key: 'errors.unexpected',
    re: /violates.*constraint|duplicate key value|relation "[^"]*" does not exist|error returned from database|libpq|PoolTimedOut/i,
  },
];

const MEMORY_LIMIT = 200;
// Insertion order is age: re-adding moves a text to the newest place.
const produced = new Map<string, true>();

function remember(text: string): string {
  const k = `${locale()}\u0000${text}`;
  produced.delete(k);
  produced.set(k, true);
  while (produced.size > MEMORY_LIMIT) produced.delete(produced.keys().next().value as string);
  return text;
}

function wasProduced(text: string): boolean {
  return produced.has(`${locale()}\u0000${text}`);
}

export function resetErrorMemory(): void {
  produced.clear();
}

export function errorText(err: unknown): string {
  if (typeof err === 'string') return err.trim();
  if (err instanceof Error) return err.message.trim();
  if (err && typeof err === 'object' && typeof (err as { message?: unknown }).message === 'string')
    return ((err as { message: string }).message).trim();
  return String(err ?? '').trim();
}

const TECHNICAL = /[{}]|::|[a-z][a-z0-9+.-]*:\/\/|os error \d+|returned \d{3}|\b[A-Za-z0-9]+_[A-Za-z0-9_]+\b/i;

export function humanizeError(err: unknown, fallback?: string): string {
  const generic = () => fallback ?? t('errors.generic');
  const text = errorText(err);
  if (!text) return remember(generic());
  for (const rule of RULES) {
    const m = text.match(rule.re);
    if (m) return remember(t(rule.key, rule.vars?.(m)));
  }
  if (wasProduced(text)) return remember(text);
  let tidy = text.replace(/^error:\s*/i, '').trim();
  if (!tidy) return remember(generic());
  tidy = tidy[0].toUpperCase() + tidy.slice(1);
  if (!/[.!?)]$/.test(tidy)) tidy += '.';
  if (locale() === 'en' && !TECHNICAL.test(text)) return remember(tidy);
  console.warn('[humanizeError] unmapped error:', text);
  return remember(generic());
}

// A remote MCP server that refuses dynamic client registration (the settings offer an own client id).
export function refusesDynamicRegistration(err: unknown): boolean {
  return /doesn't let apps register on their own/i.test(errorText(err));
}
