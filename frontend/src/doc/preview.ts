// The preview frame's addresses (a Space file under a preview token on the halvo-preview scheme) and
// what the page does with the messages a preview sends: links it opens and keys it forwards.
import { matchShortcut, type FrameAction } from '../frame/shortcuts';

// The shell's address of the preview scheme (what WebKitGTK and the other shells load it as).
export const PREVIEW_BASE = 'halvo-preview://localhost/';

export function previewAddress(token: string, relPath: string, base: string = PREVIEW_BASE): string {
  const path = relPath.split('/').map(encodeURIComponent).join('/');
  if (base.startsWith('halvo-preview://')) return `halvo-preview://${token}/${path}`;
  return `${base.replace(/\/+$/, '')}/${token}/${path}`;
}

// The frame's address: the preview address and the resolved theme (none for a PDF).
export function previewSrc(token: string, relPath: string, theme: 'light' | 'dark' | null, base: string = PREVIEW_BASE): string {
  const a = previewAddress(token, relPath, base);
  return theme ? `${a}?theme=${theme}` : a;
}

export type LinkAction = { kind: 'file'; relPath: string } | { kind: 'external'; url: string } | null;

// A link a preview reports: a file of the same Space when it lies under the frame's own token
// (every segment decodes and none is empty, ".", "..", "_kaddis" or carries a separator or NUL), an
// address for the system's browser, or nothing.
export function previewLink(href: string, token: string, base: string = PREVIEW_BASE): LinkAction {
  if (typeof href !== 'string') return null;
  const own = previewAddress(token, '', base);
  if (href.startsWith(own)) {
    const rest = href.slice(own.length).split(/[?#]/)[0];
    if (!rest) return null;
    const segs: string[] = [];
    for (const raw of rest.split('/')) {
      let s: string;
      try {
        s = decodeURIComponent(raw);
      } catch {
        return null;
      }
      if (!s || s === '.' || s === '..' || s === '_kaddis' || /[/\\\0]/.test(s)) return null;
      segs.push(s);
    }
    return { kind: 'file', relPath: segs.join('/') };
  }
  if (/^(https?|mailto|tel):/i.test(href)) return { kind: 'external', url: href };
  return null;
}

// Keys pressed inside a preview: the frame's action for that chord, as coming from a frame.
export function previewKey(m: { key?: unknown; code?: unknown; meta?: unknown; ctrl?: unknown; shift?: unknown; alt?: unknown; editable?: unknown }): FrameAction | null {
  if (typeof m.key !== 'string') return null;
  const action = matchShortcut(
    { key: m.key, code: typeof m.code === 'string' ? m.code : undefined, metaKey: !!m.meta, ctrlKey: !!m.ctrl, shiftKey: !!m.shift, altKey: !!m.alt },
    m.editable !== false,
  );
  // Creating things from inside an embedded page is left to the page itself.
  return action && !['newDoc', 'newProject', 'newSession'].includes(action) ? action : null;
}

// Lets one call through per interval, on the injected clock; the ones that come sooner are dropped.
export function throttle(ms: number, now: () => number = Date.now): () => boolean {
  let last = -Infinity;
  return () => {
    const t = now();
    if (t - last < ms) return false;
    last = t;
    return true;
  };
}
