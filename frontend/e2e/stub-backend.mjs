// A stand-in back end for the browser journey: serves the built pages below /app/ and answers the
// Wiki's commands the way the application answers them, over a small in-memory set of Spaces.
// Used where the application's own commands are not built yet; the journey against the real
// application lives in chromium.e2e.mjs.
import { createServer } from 'node:http';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { extname, join, normalize } from 'node:path';

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png', '.svg': 'image/svg+xml', '.woff2': 'font/woff2' };

export function seed() {
  const doc = (id, rel, title, body, extra = {}) => ({ doc_id: id, rel_path: rel, title, body, type: 'doc', props: [], prop_data: {}, archived: false, icon: null, icon_color: null, ...extra });
  return {
    spaces: [
      { project_id: 'p-personal', kind: 'personal', name: 'Personal', team_id: null },
      { project_id: 'p-general', kind: 'general', name: 'Acme', team_id: null },
      { project_id: 'p-launch', kind: 'project', name: 'Launch', team_id: null },
    ],
    docs: {
      'p-personal': [doc('01PERSONAL0000000000000000', 'Journal.md', 'Journal', 'Notes to self.')],
      'p-general': [
        doc('01HANDBOOK000000000000000', 'Handbook/Welcome.md', 'Welcome', '# Welcome to Acme\n\nStart with the [[Roadmap]] and the **team** notes.\n\n- Read the handbook\n- [x] Get a laptop\n', {
          props: [{ name: 'Owner', type: 'string' }],
          prop_data: { Owner: 'Ana Lima' },
        }),
        doc('01ROADMAP0000000000000000', 'Handbook/Roadmap.md', 'Roadmap', 'Q1 goals, linked from the welcome page.\n\n| Goal | Owner |\n|---|---|\n| Ship | Ana |'),
        doc('01MEETING0000000000000000', 'Notes/Weekly sync.md', 'Weekly sync', 'See [[Welcome]].'),
      ],
      'p-launch': [doc('01LAUNCHPLAN0000000000000', 'launch/Plan.md', 'Launch plan', 'The plan.')],
    },
    files: { 'p-general': [{ rel_path: 'Handbook/logo.png', local_only: false, mtime: '2026-01-02T03:04:05Z' }, { rel_path: 'Archive/.gitkeep' }] },
    order: {},
    calls: [],
  };
}

function backlinksOf(state, spaceId, docId) {
  const target = state.docs[spaceId].find((d) => d.doc_id === docId);
  if (!target) return [];
  const out = [];
  for (const [sid, docs] of Object.entries(state.docs))
    for (const d of docs)
      if (d !== target && new RegExp(`\\[\\[${target.title}(\\|[^\\]]*)?\\]\\]`).test(d.body))
        out.push({ src_doc_id: d.doc_id, src_title: d.title, rel_path: d.rel_path, project_id: sid, project_name: state.spaces.find((s) => s.project_id === sid).name, context: d.body.slice(0, 80), prop_key: null });
  return out;
}

export function answer(state, cmd, a) {
  state.calls.push(cmd);
  const docs = (id) => state.docs[id] ?? [];
  switch (cmd) {
    case 'current_session':
      return state.user ?? null;
    case 'login':
      state.user = { id: 'user_e2e', email: 'ana@example.test', first_name: 'Ana', last_name: 'Lima' };
      return state.user;
    case 'ensure_local_identity':
      return { id: 'local-1' };
    case 'list_organizations':
      return [{ id: 'org-local-1', workos_org_id: 'org_e2e', name: 'Acme' }];
    case 'ensure_wiki_context':
      return { workspace_id: 'ws-1', project_id: 'p-personal', project_name: 'Personal' };
    case 'reconcile_spaces':
      return state.spaces;
    case 'list_docs':
      return docs(a.projectId).map(({ body, props, prop_data, ...row }) => ({ ...row, valid: true, synced: true, conflicted: false, owner_doc: null, mtime: '2026-01-01T00:00:00.000Z' }));
    case 'list_files':
      return state.files[a.projectId] ?? [];
    case 'list_tree_order':
      return state.order[a.projectId] ?? [];
    case 'list_collections':
    case 'list_folder_appearance':
    case 'list_types':
      return [];
    case 'wiki_prefs_load':
      return { view: {}, expanded: {}, recent: [], spaces: {}, favorites: {} };
    case 'favorites_hydrate':
      return [];
    case 'read_doc': {
      const d = docs(a.projectId).find((x) => x.rel_path === a.relPath);
      if (!d) throw 'halvo:doc-deleted';
      return { ...d, save_base: 'base' };
    }
    case 'list_backlinks':
      return backlinksOf(state, a.projectId, a.docId);
    case 'doc_last_editor':
      return { author: 'Ana Lima', email: 'ana@example.test', timestamp: Date.now() / 1000 - 3600 };
    case 'move_doc':
    case 'move_file': {
      const list = cmd === 'move_doc' ? docs(a.projectId) : (state.files[a.projectId] ?? []);
      const d = list.find((x) => x.rel_path === a.fromRel);
      if (!d) throw 'source does not exist';
      d.rel_path = a.toRel;
      return a.toRel;
    }
    case 'doc_move_precheck':
      return { outgoing: 0, backlinks: 0 };
    case 'move_to_space': {
      const from = docs(a.fromProjectId);
      const i = from.findIndex((x) => x.rel_path === a.relPath);
      if (i < 0) throw 'nothing to move';
      const [d] = from.splice(i, 1);
      d.rel_path = a.relPath.split('/').pop();
      (state.docs[a.toProjectId] ??= []).push(d);
      return { project_id: a.toProjectId, rel_path: d.rel_path };
    }
    case 'rename_folder': {
      for (const d of docs(a.projectId)) if (d.rel_path.startsWith(`${a.fromDir}/`)) d.rel_path = a.toDir + d.rel_path.slice(a.fromDir.length);
      return null;
    }
    case 'change_doc_type': {
      const d = docs(a.projectId).find((x) => x.rel_path === a.relPath);
      if (!d) throw `no document at ${a.relPath}`;
      d.type = a.typeSlug || 'doc';
      return d;
    }
    case 'set_doc_appearance': {
      const d = docs(a.projectId).find((x) => x.rel_path === a.relPath);
      if (!d) throw `no document at ${a.relPath}`;
      d.icon = a.icon ?? null;
      d.icon_color = a.iconColor ?? null;
      return d;
    }
    case 'set_archived': {
      const d = docs(a.projectId).find((x) => x.rel_path === a.relPath);
      if (!d) throw `no document at ${a.relPath}`;
      d.archived = a.archived;
      return d;
    }
    case 'set_folder_archived':
    case 'set_item_archived': {
      const key = cmd === 'set_folder_archived' ? `dir:${a.dirRel}` : a.itemKey;
      const rows = (state.order[a.projectId] ??= []);
      const row = rows.find((r) => r.item_key === key);
      if (row) row.archived = a.archived;
      else rows.push({ item_key: key, position: 0, bookmarked: false, fav_position: null, archived: a.archived, full_width: false });
      return null;
    }
    case 'delete_doc': {
      const list = docs(a.projectId);
      const i = list.findIndex((x) => x.rel_path === a.relPath);
      if (i < 0) throw `no document at ${a.relPath}`;
      list.splice(i, 1);
      return null;
    }
    case 'delete_folder': {
      state.docs[a.projectId] = docs(a.projectId).filter((x) => !x.rel_path.startsWith(`${a.dirRel}/`));
      return null;
    }
    case 'create_folder': {
      ((state.files[a.projectId] ??= [])).push({ rel_path: `${a.dirRel}/.gitkeep` });
      return null;
    }
    case 'set_bookmark': {
      const rows = (state.order[a.projectId] ??= []);
      const row = rows.find((r) => r.item_key === a.itemKey);
      if (row) row.bookmarked = a.bookmarked;
      else rows.push({ item_key: a.itemKey, position: 0, bookmarked: a.bookmarked, fav_position: null, archived: false, full_width: false });
      return null;
    }
    case 'email_enabled':
    case 'calendar_enabled':
    case 'cloud_degraded':
    case 'session_expired':
      return false;
    case 'update_nudge':
      return { behind: false, releases_behind: null };
    case 'workspace_door':
      return 'ok';
    case 'set_ui_locale':
    case 'ui_set_focus':
    case 'webview_log':
    case 'wiki_prefs_set_view':
    case 'wiki_prefs_set_expanded':
    case 'wiki_prefs_push_recent':
    case 'wiki_prefs_set_space_expanded':
    case 'wiki_prefs_rekey_expanded':
    case 'wiki_prefs_push_favorites':
      return null;
    default:
      throw `${cmd}: not available in this build`;
  }
}

export function startStub(distDir, state = seed()) {
  const server = createServer((req, res) => {
    if (req.method === 'POST' && req.url === '/invoke') {
      let body = '';
      req.on('data', (c) => (body += c));
      req.on('end', () => {
        const { cmd, args } = JSON.parse(body || '{}');
        let out;
        try {
          out = { ok: true, value: answer(state, cmd, args ?? {}) };
        } catch (e) {
          out = { ok: false, error: String(e) };
        }
        res.writeHead(200, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify(out));
      });
      return;
    }
    const url = new URL(req.url, 'http://x');
    let rel = decodeURIComponent(url.pathname.replace(/^\/app\/?/, ''));
    let file = normalize(join(distDir, rel));
    if (!file.startsWith(distDir) || !existsSync(file) || statSync(file).isDirectory()) file = join(distDir, 'index.html');
    res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () => resolve({ url: `http://127.0.0.1:${server.address().port}`, state, close: () => server.close() })),
  );
}
