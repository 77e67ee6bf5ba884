// Reports of content-security violations and script errors to the application log (webview_log),
// at most 20 of each per window, with URIs reduced so that no query, token or path detail leaks.
import { invokeQuietly } from './bridge';

export const REPORT_CAP = 20;
const KEYWORDS = new Set([
  'inline',
  'eval',
  'wasm-eval',
  'trusted-types-policy',
  'trusted-types-sink',
  'data',
  'blob',
  'about',
  'filesystem',
]);

export function safeUri(uri: string | null | undefined): string {
  if (!uri) return '(none)';
  if (KEYWORDS.has(uri)) return uri;
  let u: URL;
  try {
    u = new URL(uri);
  } catch {
    return '(unparseable)';
  }
  if (u.protocol === 'halvo-preview:' || u.host === 'halvo-preview.localhost') return 'halvo-preview://<token>';
  return u.host ? `${u.protocol}//${u.host}` : u.protocol;
}

// protocol//host/path (no query or fragment) and ":line:column" when the line is known.
export function safeSource(file: string, line?: number, column?: number): string {
  let where: string;
  try {
    const u = new URL(file);
    if (u.protocol === 'halvo-preview:' || u.host === 'halvo-preview.localhost') where = 'halvo-preview://<token>';
    else where = `${u.protocol}//${u.host}${u.pathname}`;
  } catch {
    where = '(unparseable)';
  }
  if (line && line > 0) where += `:${line}:${column ?? 0}`;
  return where;
}

export interface CspViolation {
  effectiveDirective?: string;
  violatedDirective?: string;
  blockedURI?: string;
  documentURI?: string;
  sourceFile?: string;
  lineNumber?: number;
  columnNumber?: number;
  disposition?: string;
}

export function cspLine(v: CspViolation): string {
  const parts = [
    `csp violation: directive=${v.effectiveDirective || v.violatedDirective || '(unknown)'}`,
    `blocked=${safeUri(v.blockedURI)}`,
    `document=${safeUri(v.documentURI)}`,
  ];
  if (v.sourceFile) parts.push(`source=${safeSource(v.sourceFile, v.lineNumber, v.columnNumber)}`);
  if (v.disposition && v.disposition !== 'enforce') parts.push(`disposition=${v.disposition}`);
  return parts.join(' ');
}

type Send = (level: 'warn' | 'error', message: string, source?: 'js') => void;
const defaultSend: Send = (level, message, source) =>
  invokeQuietly('webview_log', source ? { level, message, source } : { level, message });

// A counter that lets 20 reports through, then one cap line, then nothing.
export class Capped {
  private count = 0;
  constructor(
    private readonly capLine: string,
    private readonly send: (line: string) => void,
  ) {}
  report(line: string): void {
    if (this.count >= REPORT_CAP) return;
    this.count += 1;
    this.send(line);
    if (this.count === REPORT_CAP) this.send(this.capLine);
  }
}

export function installCspReports(target: Document = document, send: Send = defaultSend): Capped {
  const capped = new Capped('csp violation reports capped at 20 for this window; further ones are dropped', (l) =>
    send('warn', l),
  );
  target.addEventListener('securitypolicyviolation', (e) => capped.report(cspLine(e as SecurityPolicyViolationEvent)));
  return capped;
}

function collapse(text: string): string {
  const one = text.replace(/\s+/g, ' ').trim();
  return one.length > 300 ? `${one.slice(0, 300)}…` : one;
}

export function errorMessage(err: unknown): string {
  if (err instanceof Error) return collapse(`${err.name}: ${err.message}`);
  if (typeof err === 'string') return collapse(err);
  try {
    const json = JSON.stringify(err);
    if (json !== undefined) return collapse(json);
  } catch {
    /* falls through to the string form */
  }
  return collapse(String(err));
}

const STACK_LOCATION = /([a-z][a-z0-9+.-]*:\/\/[^\s()]+?):(\d+):(\d+)/i;

export function jsErrorLine(kind: string, err: unknown): string {
  let line = `js error (${kind}): ${errorMessage(err)}`;
  const stack = err instanceof Error ? err.stack : undefined;
  const m = stack?.match(STACK_LOCATION);
  if (m) line += ` at ${safeSource(m[1], Number(m[2]), Number(m[3]))}`;
  return line;
}

let jsReports: Capped | null = null;

export function reportJsError(kind: string, err: unknown, send: Send = defaultSend): void {
  jsReports ??= new Capped('js error reports capped at 20 for this window; further ones are dropped', (l) =>
    send('error', l, 'js'),
  );
  jsReports.report(jsErrorLine(kind, err));
}

export function resetReports(): void {
  jsReports = null;
}

export function installJsErrorReports(w: Window = window, send: Send = defaultSend): void {
  w.addEventListener(
    'error',
    (e) => {
      const target = e.target as Element | null;
      if (target && target !== (w as unknown) && 'tagName' in target && /^(SCRIPT|LINK)$/.test(target.tagName)) {
        reportJsError('resource', `${target.tagName.toLowerCase()} failed to load`, send);
        return;
      }
      const ev = e as ErrorEvent;
      reportJsError('uncaught', ev.error ?? ev.message, send);
    },
    true,
  );
  w.addEventListener('unhandledrejection', (e) => reportJsError('unhandled rejection', e.reason, send));
}
