// A read-only view of a document's Markdown body: headings, paragraphs, lists, task items, quotes,
// fenced code, rules and tables; inline code, emphasis, links and wikilinks. Everything is built as
// React elements (never as HTML text), so nothing in a document can run in the page.
import { Fragment, type ReactNode } from 'react';

export interface LinkHandler {
  (href: string): void;
}

const INLINE = /(`[^`]+`)|(\*\*[^*]+\*\*|__[^_]+__)|(\*[^*\s][^*]*\*|_[^_\s][^_]*_)|(\[\[[^\]]+\]\])|(\[[^\]]*\]\([^)\s]+(?:\s+"[^"]*")?\))/g;

function inline(text: string, onLink: LinkHandler, key = 'i'): ReactNode[] {
  const out: ReactNode[] = [];
  let last = 0;
  let n = 0;
  for (const m of text.matchAll(INLINE)) {
    const at = m.index ?? 0;
    if (at > last) out.push(text.slice(last, at));
    const k = `${key}-${n++}`;
    const s = m[0];
    if (m[1]) out.push(<code key={k}>{s.slice(1, -1)}</code>);
    else if (m[2]) out.push(<strong key={k}>{inline(s.slice(2, -2), onLink, k)}</strong>);
    else if (m[3]) out.push(<em key={k}>{inline(s.slice(1, -1), onLink, k)}</em>);
    else if (m[4]) {
      const inner = s.slice(2, -2);
      const [target, alias] = inner.split('|');
      out.push(
        <a key={k} href="#" className="wikilink" onClick={(e) => (e.preventDefault(), onLink(`wikilink:${encodeURIComponent(target.trim())}`))}>
          {(alias ?? target).trim()}
        </a>,
      );
    } else if (m[5]) {
      const lm = /^\[([^\]]*)\]\(([^)\s]+)/.exec(s)!;
      const href = lm[2];
      const external = /^(https?:|mailto:)/i.test(href);
      out.push(
        <a
          key={k}
          href={external ? href : '#'}
          rel="noreferrer"
          onClick={(e) => {
            e.preventDefault();
            onLink(href);
          }}
        >
          {inline(lm[1], onLink, k)}
        </a>,
      );
    }
    last = at + s.length;
  }
  if (last < text.length) out.push(text.slice(last));
  return out;
}

type Block =
  | { t: 'h'; level: number; text: string }
  | { t: 'p'; text: string }
  | { t: 'code'; text: string }
  | { t: 'quote'; lines: string[] }
  | { t: 'list'; ordered: boolean; items: { text: string; task?: boolean; done?: boolean }[] }
  | { t: 'hr' }
  | { t: 'table'; head: string[]; rows: string[][] };

const cells = (line: string) =>
  line
    .trim()
    .replace(/^\||\|$/g, '')
    .split('|')
    .map((c) => c.trim());

export function parseBlocks(md: string): Block[] {
  const lines = md.replace(/\r\n?/g, '\n').split('\n');
  const out: Block[] = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    if (!line.trim()) {
      i++;
      continue;
    }
    const fence = /^\s*(```|~~~)/.exec(line);
    if (fence) {
      const body: string[] = [];
      i++;
      while (i < lines.length && !lines[i].trim().startsWith(fence[1])) body.push(lines[i++]);
      i++;
      out.push({ t: 'code', text: body.join('\n') });
      continue;
    }
    const h = /^(#{1,6})\s+(.*?)\s*#*\s*$/.exec(line);
    if (h) {
      out.push({ t: 'h', level: h[1].length, text: h[2] });
      i++;
      continue;
    }
    if (/^\s*([-*_])(\s*\1){2,}\s*$/.test(line)) {
      out.push({ t: 'hr' });
      i++;
      continue;
    }
    if (/^\s*>/.test(line)) {
      const q: string[] = [];
      while (i < lines.length && /^\s*>/.test(lines[i])) q.push(lines[i++].replace(/^\s*>\s?/, ''));
      out.push({ t: 'quote', lines: q });
      continue;
    }
    if (line.includes('|') && i + 1 < lines.length && /^\s*\|?\s*:?-{3,}/.test(lines[i + 1])) {
      const head = cells(line);
      i += 2;
      const rows: string[][] = [];
      while (i < lines.length && lines[i].includes('|') && lines[i].trim()) rows.push(cells(lines[i++]));
      out.push({ t: 'table', head, rows });
      continue;
    }
    const li = /^\s*([-*+]|\d+[.)])\s+(.*)$/.exec(line);
    if (li) {
      const ordered = /\d/.test(li[1]);
      const items: { text: string; task?: boolean; done?: boolean }[] = [];
      while (i < lines.length) {
        const m = /^\s*([-*+]|\d+[.)])\s+(.*)$/.exec(lines[i]);
        if (!m) break;
        const task = /^\[([ xX])\]\s+(.*)$/.exec(m[2]);
        items.push(task ? { text: task[2], task: true, done: task[1] !== ' ' } : { text: m[2] });
        i++;
      }
      out.push({ t: 'list', ordered, items });
      continue;
    }
    const para: string[] = [];
    while (i < lines.length && lines[i].trim() && !/^(#{1,6}\s|\s*```|\s*~~~|\s*>|\s*([-*+]|\d+[.)])\s)/.test(lines[i])) para.push(lines[i++]);
    if (para.length === 0) para.push(lines[i++]);
    out.push({ t: 'p', text: para.join('\n') });
  }
  return out;
}

export function Markdown({ text, onLink }: { text: string; onLink: LinkHandler }) {
  const blocks = parseBlocks(text);
  return (
    <div className="markdown">
      {blocks.map((b, i) => {
        const k = `b${i}`;
        switch (b.t) {
          case 'h': {
            const H = `h${Math.min(b.level + 1, 6)}` as 'h2';
            return <H key={k}>{inline(b.text, onLink, k)}</H>;
          }
          case 'p':
            return (
              <p key={k}>
                {b.text.split('\n').map((l, j) => (
                  <Fragment key={j}>
                    {j > 0 && <br />}
                    {inline(l, onLink, `${k}-${j}`)}
                  </Fragment>
                ))}
              </p>
            );
          case 'code':
            return (
              <pre key={k}>
                <code>{b.text}</code>
              </pre>
            );
          case 'quote':
            return <blockquote key={k}>{inline(b.lines.join(' '), onLink, k)}</blockquote>;
          case 'hr':
            return <hr key={k} />;
          case 'table':
            return (
              <table key={k}>
                <thead>
                  <tr>
                    {b.head.map((c, j) => (
                      <th key={j}>{inline(c, onLink, `${k}h${j}`)}</th>
                    ))}
                  </tr>
                </thead>
                <tbody>
                  {b.rows.map((r, j) => (
                    <tr key={j}>
                      {r.map((c, x) => (
                        <td key={x}>{inline(c, onLink, `${k}r${j}c${x}`)}</td>
                      ))}
                    </tr>
                  ))}
                </tbody>
              </table>
            );
          case 'list': {
            const L = b.ordered ? 'ol' : 'ul';
            return (
              <L key={k}>
                {b.items.map((it, j) => (
                  <li key={j} className={it.task ? 'task' : undefined}>
                    {it.task && <input type="checkbox" checked={it.done} readOnly disabled aria-label={it.done ? 'done' : 'to do'} />}
                    {inline(it.text, onLink, `${k}-${j}`)}
                  </li>
                ))}
              </L>
            );
          }
        }
      })}
    </div>
  );
}
