// Classifying a link (what a click on it opens) and resolving a document named by path or by name
// against the Spaces the view knows, the current Space first.

export type LinkTarget =
  | { kind: 'doc-path'; path: string }
  | { kind: 'doc-name'; name: string }
  | { kind: 'file'; path: string }
  | { kind: 'external'; url: string }
  | { kind: 'space-doc'; spaceId: string; relPath: string };

function decode(s: string): string {
  try {
    return decodeURIComponent(s);
  } catch {
    return s;
  }
}

const LOCAL_SCHEMES = new Set(['file:', 'asset:', 'halvo-file:', 'kaddis-file:', 'halvo:']);
const LOOPBACK = (host: string) => host === 'localhost' || host.endsWith('.localhost') || host === '127.0.0.1' || host === '[::1]';

function pathTarget(raw: string): LinkTarget | null {
  let p = decode(raw);
  if (/^\/[A-Za-z]:[\\/]/.test(p)) p = p.slice(1);
  p = p.replace(/:\d+(?::\d+)?$/, '');
  if (/\.md$/i.test(p)) return { kind: 'doc-path', path: p };
  if (/\.[A-Za-z0-9]{1,12}$/.test(p)) return { kind: 'file', path: p };
  return null;
}

export function classifyLink(href: string): LinkTarget | null {
  const h = href.trim();
  if (!h || h.startsWith('#')) return null;
  if (h.startsWith('wikilink:')) return { kind: 'doc-name', name: decode(h.slice('wikilink:'.length)) };
  if (/^mailto:/i.test(h)) return { kind: 'external', url: h };
  const space = /^doc:([^/]+)\/(.+)$/.exec(h);
  if (space) {
    const rel = space[2];
    if (rel.includes('..') || rel.includes('\\') || rel.startsWith('/')) return null;
    return { kind: 'space-doc', spaceId: space[1], relPath: rel };
  }
  if (/^[A-Za-z]:(\\|\/|%5c)/i.test(h)) return pathTarget(h);
  let url: URL;
  try {
    url = new URL(h);
  } catch {
    return null;
  }
  if (LOCAL_SCHEMES.has(url.protocol)) return pathTarget(url.pathname || h.slice(url.protocol.length));
  if (url.protocol === 'http:' || url.protocol === 'https:') {
    if (LOOPBACK(url.hostname) || LOOPBACK(url.host)) return pathTarget(url.pathname);
    return { kind: 'external', url: h };
  }
  return null;
}

export interface LinkSpace {
  id: string;
  root: string;
  pages: readonly { rel_path: string; title?: string | null; aliases?: readonly string[] }[];
}

// Wikilink resolution by name: a page whose title, alias, path or file name equals the name
// (case-insensitive), the first in path order.
function byName(space: LinkSpace, name: string): string | null {
  const n = name.toLowerCase();
  const sorted = [...space.pages].sort((a, b) => a.rel_path.localeCompare(b.rel_path));
  const hit = sorted.find(
    (p) =>
      (p.title ?? '').toLowerCase() === n ||
      (p.aliases ?? []).some((a) => a.toLowerCase() === n) ||
      p.rel_path.toLowerCase() === n ||
      p.rel_path.toLowerCase() === `${n}.md` ||
      (p.rel_path.split('/').pop() ?? '').replace(/\.md$/i, '').toLowerCase() === n,
  );
  return hit ? hit.rel_path : null;
}

export function resolveDoc(target: { path?: string; name?: string }, spaces: readonly LinkSpace[]): { spaceId: string; relPath: string } | null {
  const ref = target.path ?? target.name ?? '';
  if (!ref || spaces.length === 0) return null;
  const rels = spaces.map((s) => {
    const rooted = s.root !== '' && ref.startsWith(`${s.root}/`);
    return { s, rooted, rel: rooted ? ref.slice(s.root.length + 1) : ref.replace(/^\/+/, '') };
  });
  for (const { s, rel } of rels) if (s.pages.some((p) => p.rel_path === rel)) return { spaceId: s.id, relPath: rel };
  for (const { s, rel } of rels) {
    if (target.path !== undefined) {
      const l = rel.toLowerCase();
      const hit = [...s.pages].sort((a, b) => a.rel_path.localeCompare(b.rel_path)).find((p) => p.rel_path.toLowerCase() === l || p.rel_path.toLowerCase().endsWith(`/${l}`));
      if (hit) return { spaceId: s.id, relPath: hit.rel_path };
    } else {
      const hit = byName(s, ref) ?? byName(s, (ref.split('/').pop() ?? ref).replace(/\.md$/i, ''));
      if (hit) return { spaceId: s.id, relPath: hit };
    }
  }
  const first = rels.find((r) => r.rooted) ?? rels[0];
  return /\.md$/i.test(first.rel) ? { spaceId: first.s.id, relPath: first.rel } : null;
}

// File kinds of the file viewer, by extension.
const KINDS: [string, string[]][] = [
  ['image', ['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg', 'bmp', 'ico', 'avif']],
  ['video', ['mp4', 'webm', 'mov', 'm4v']],
  ['audio', ['mp3', 'wav', 'm4a', 'ogg', 'flac', 'aac']],
  ['pdf', ['pdf']],
  ['html', ['html', 'htm']],
  ['csv', ['csv', 'tsv']],
  ['text', ['txt', 'log', 'json', 'yaml', 'yml', 'toml', 'xml', 'js', 'ts', 'tsx', 'jsx', 'rs', 'py', 'rb', 'go', 'java', 'c', 'h', 'cpp', 'css', 'sh', 'sql']],
  ['sheet', ['xls', 'xlsx', 'numbers']],
  ['archive', ['zip', 'tar', 'gz', 'rar', '7z']],
];

export function fileKind(path: string): string {
  const m = /\.([^./]+)$/.exec(path);
  const ext = m ? m[1].toLowerCase() : '';
  for (const [kind, exts] of KINDS) if (exts.includes(ext)) return kind;
  return 'other';
}

export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  const units = ['KB', 'MB', 'GB', 'TB'];
  let v = bytes / 1024;
  let u = 0;
  while (v >= 1024 && u < units.length - 1) {
    v /= 1024;
    u += 1;
  }
  return `${v < 100 ? v.toFixed(1) : Math.round(v).toString()} ${units[u]}`;
}
