import { beforeEach, describe, expect, it } from 'vitest';
import { cspLine, installCspReports, jsErrorLine, reportJsError, resetReports, safeUri } from '../src/lib/report';

beforeEach(() => resetReports());

describe('content-security reports', () => {
  it.each([
    ['', '(none)'],
    ['inline', 'inline'],
    ['eval', 'eval'],
    ['halvo-preview://abc123/secret/page.html', 'halvo-preview://<token>'],
    ['https://x.test/path?token=1', 'https://x.test'],
    ['data:image/png;base64,xx', 'data:'],
    ['not a url', '(unparseable)'],
  ])('makes %s safe as %s', (uri, safe) => {
    expect(safeUri(uri)).toBe(safe);
  });

  it('writes one line per violation', () => {
    expect(
      cspLine({
        effectiveDirective: 'script-src-elem',
        blockedURI: 'https://evil.test/x.js?y',
        documentURI: 'halvo-app://localhost/index.html',
        sourceFile: 'halvo-app://localhost/assets/main.js?v=1#x',
        lineNumber: 3,
        columnNumber: 7,
        disposition: 'enforce',
      }),
    ).toBe(
      'csp violation: directive=script-src-elem blocked=https://evil.test document=halvo-app://localhost source=halvo-app://localhost/assets/main.js:3:7',
    );
    expect(cspLine({ violatedDirective: 'img-src', disposition: 'report' })).toBe(
      'csp violation: directive=img-src blocked=(none) document=(none) disposition=report',
    );
    expect(cspLine({})).toContain('directive=(unknown)');
  });

  it('sends 20 reports, then the cap line, then nothing', () => {
    const sent: string[] = [];
    const target = new EventTarget() as unknown as Document;
    installCspReports(target, (_l, m) => sent.push(m));
    for (let i = 0; i < 25; i++) {
      const ev = new Event('securitypolicyviolation') as Event & Record<string, unknown>;
      Object.assign(ev, { effectiveDirective: 'img-src', blockedURI: 'inline' });
      target.dispatchEvent(ev);
    }
    expect(sent).toHaveLength(21);
    expect(sent[20]).toBe('csp violation reports capped at 20 for this window; further ones are dropped');
  });
});

describe('script-error reports', () => {
  it('cuts long messages and names where the error happened', () => {
    const e = new TypeError('x'.repeat(400));
    e.stack = 'TypeError: x\n    at f (halvo-app://localhost/assets/main-1.js?q=2:12:34)';
    const line = jsErrorLine('uncaught', e);
    expect(line.startsWith('js error (uncaught): TypeError: ')).toBe(true);
    expect(line).toContain('…');
    expect(line.endsWith(' at halvo-app://localhost/assets/main-1.js:12:34')).toBe(true);
    expect(jsErrorLine('unhandled rejection', '  a \n\t b ')).toBe('js error (unhandled rejection): a b');
    expect(jsErrorLine('render', { code: 1 })).toBe('js error (render): {"code":1}');
  });

  it('caps the script-error reports of a window at 20', () => {
    const sent: Array<[string, string, string | undefined]> = [];
    for (let i = 0; i < 30; i++) reportJsError('uncaught', `e${i}`, (l, m, s) => sent.push([l, m, s]));
    expect(sent).toHaveLength(21);
    expect(sent[0]).toEqual(['error', 'js error (uncaught): e0', 'js']);
    expect(sent[20][1]).toBe('js error reports capped at 20 for this window; further ones are dropped');
  });
});
