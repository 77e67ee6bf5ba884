// Texts that carry markup (for example "Signed in as <b>{{name}}</b>") become React elements
// through a map of allowed tags; values are filled in as text, so a name can never inject markup.
import { Fragment, type ReactElement, type ReactNode } from 'react';
import { t } from './i18n';

export type ComponentMap = Record<string, (children: ReactNode) => ReactElement>;

export const DEFAULT_COMPONENTS: ComponentMap = {
  b: (c) => <b>{c}</b>,
  strong: (c) => <strong>{c}</strong>,
  i: (c) => <i>{c}</i>,
  em: (c) => <em>{c}</em>,
  code: (c) => <code>{c}</code>,
};

type Node = string | { tag: string; children: Node[] };

// Parses the catalogue text (not the values) into tags and text; an unknown or unbalanced tag is
// kept as plain text.
function parse(text: string): Node[] {
  const root: { tag: string; children: Node[] } = { tag: '', children: [] };
  const stack = [root];
  const re = /<(\/?)([a-z][a-z0-9]*)>/gi;
  let last = 0;
  for (let m = re.exec(text); m; m = re.exec(text)) {
    if (m.index > last) stack[stack.length - 1].children.push(text.slice(last, m.index));
    last = re.lastIndex;
    const [raw, closing, tag] = m;
    if (!closing) {
      const node = { tag: tag.toLowerCase(), children: [] as Node[] };
      stack[stack.length - 1].children.push(node);
      stack.push(node);
    } else if (stack.length > 1 && stack[stack.length - 1].tag === tag.toLowerCase()) {
      stack.pop();
    } else {
      stack[stack.length - 1].children.push(raw);
    }
  }
  if (last < text.length) stack[stack.length - 1].children.push(text.slice(last));
  return root.children;
}

function fillText(s: string, values: Record<string, string | number>): string {
  return s.replace(/\{\{\s*([\w.]+)\s*\}\}/g, (m, name: string) => (name in values ? String(values[name]) : m));
}

function render(nodes: Node[], values: Record<string, string | number>, components: ComponentMap): ReactNode[] {
  return nodes.map((n, i) => {
    if (typeof n === 'string') return <Fragment key={i}>{fillText(n, values)}</Fragment>;
    const children = render(n.children, values, components);
    const make = components[n.tag];
    return <Fragment key={i}>{make ? make(children) : children}</Fragment>;
  });
}

export function Trans(props: {
  i18nKey: string;
  values?: Record<string, string | number>;
  components?: ComponentMap;
}): ReactElement {
  const values = props.values ?? {};
  // The catalogue text keeps its placeholders while parsing; only then are values filled in.
  const placeholders = Object.fromEntries(
    Object.entries(values).map(([k, v]) => [k, k === 'count' && typeof v === 'number' ? v : `{{${k}}}`]),
  );
  const raw = t(props.i18nKey, placeholders);
  return <>{render(parse(raw), values, props.components ?? DEFAULT_COMPONENTS)}</>;
}
