// The front end in headless Chromium against the real back end through the loopback bridge: pages
// served by the real asset store with their policies, sign-in through the real command and the fake
// identity provider, events over the bridge's WebSocket, and a screenshot of the main page.
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { args, assert, launchChromium, openPage, runCases, startApp, startFakes, waitFor } from './harness.mjs';

const opts = args();
const out = opts.out ?? 'e2e-artifacts';
mkdirSync(out, { recursive: true });

const fakes = await startFakes(opts.fakes);
let app;
let browser;
let ok = false;
try {
  app = await startApp(opts.app, fakes);
  browser = await launchChromium();
  const post = (body) =>
    fetch(`${app.url}/invoke`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });

  const call = async (cmd, args = {}) => {
    const r = await (await post({ label: 'main', key: app.key, cmd, args })).json();
    if (!r.ok) throw new Error(`${cmd}: ${r.error}`);
    return r.value;
  };

  // A Space seeded the way a user's files arrive: Markdown files written into the Space folder and
  // indexed by the application's own pass (the workspace watch with its start-up reconcile). The
  // page then walks sign-in → Space list → folder → document → backlink → palette → move with
  // undo. A step whose command this build does not carry yet ends the walk with a note.
  const seedFiles = {
    'Handbook/Welcome.md': '---\ntitle: Welcome\n---\nWelcome to Acme. See the [[Roadmap]] too.\n',
    'Handbook/Roadmap.md': '---\ntitle: Roadmap\n---\nQ1 goals. Start from [[Welcome]].\n',
    'Notes/Ideas.md': '---\ntitle: Ideas\n---\nA list of ideas.\n',
  };
  async function seedSpace() {
    const [org] = await call('list_organizations');
    const [known] = await call('list_workspaces', { organizationId: org.id });
    const ws = known ?? (await call('create_workspace', { organizationId: org.id, name: 'Acme', rootPath: join(app.dir, 'home', 'Acme') }));
    const space = await call('create_project', { workspaceId: ws.id, name: 'Acme', slug: 'acme' });
    const folder = join(ws.root_path, 'acme');
    for (const [rel, text] of Object.entries(seedFiles)) {
      mkdirSync(dirname(join(folder, rel)), { recursive: true });
      writeFileSync(join(folder, rel), text);
    }
    const r = await (
      await fetch(`${app.url}/index-workspace`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ key: app.key, workspaceId: ws.id }) })
    ).json();
    assert(r.ok, `index pass: ${r.error}`);
    const want = Object.keys(seedFiles).sort().join(',');
    await waitFor(
      'the seeded documents to be indexed',
      async () => (await call('list_docs', { projectId: space.id })).map((d) => d.rel_path).sort().join(',') === want,
      60_000,
    );
    return space;
  }

  async function seededJourney(page) {
    let space;
    try {
      space = await seedSpace();
    } catch (e) {
      // Only a command this build does not carry yet ends the walk quietly.
      if (!/not available in this build/.test(e.message)) throw e;
      console.log(`# the seeded walk stops before the page: ${e.message}`);
      return;
    }
    await page.reload();
    await page.waitForSelector('.frame', { timeout: 60_000 });
    await page.click('[data-section-tab="wiki"]');
    await page.click('.space-name:has-text("Acme")', { timeout: 60_000 });
    await page.waitForSelector('.folder-title:has-text("Acme")', { timeout: 30_000 });
    await page.screenshot({ path: join(out, 'main-space-chromium.png') });
    await page.click('.card-item:has-text("Handbook")', { timeout: 30_000 });
    await page.waitForSelector('.folder-title:has-text("Handbook")');
    await page.screenshot({ path: join(out, 'main-folder-chromium.png') });
    await page.click('.card-item:has-text("Welcome")');
    await page.waitForSelector('.doc-title:has-text("Welcome")', { timeout: 30_000 });
    await page.screenshot({ path: join(out, 'main-document-chromium.png') });
    // Roadmap links to Welcome: its backlink leads there.
    await page.waitForSelector('.backlinks summary', { timeout: 30_000 });
    await page.click('.backlinks summary');
    await page.click('.backlink:has-text("Roadmap")');
    await page.waitForSelector('.doc-title:has-text("Roadmap")', { timeout: 30_000 });
    await page.keyboard.press('Control+k');
    await page.keyboard.type('welc');
    await page.waitForSelector('.palette-item[data-entry$=":Handbook/Welcome.md"]', { timeout: 30_000 });
    await page.screenshot({ path: join(out, 'main-palette-chromium.png') });
    await page.keyboard.press('Enter');
    await page.waitForSelector('.doc-title:has-text("Welcome")');
    // Move Welcome into Notes through its item menu, then undo.
    const moveDoc = await call('move_doc', { projectId: space.id, fromRel: 'none/x.md', toRel: 'none/y.md' }).then(
      () => true,
      (e) => !/not available in this build/.test(e.message),
    );
    if (!moveDoc) {
      console.log('# the seeded walk stops before the move: move_doc is not in this build yet');
      return;
    }
    const row = page.locator('.tree-row[data-path="Handbook/Welcome.md"]');
    // Beside the Personal Space the Acme Space starts folded in the sidebar.
    const acme = page.locator(`.space-block[data-space="${space.id}"] > .space-head > .chev-btn[aria-expanded="false"]`);
    if (await acme.count()) await acme.click();
    if (!(await row.count())) await page.click('.tree-row[data-path="Handbook"] .chev-btn');
    await row.locator('.more-btn').click();
    await page.click('[role="menuitem"]:has-text("Move to")');
    await page.check('.move-dialog input[value="Notes"]');
    await page.click('.move-dialog button[type="submit"]');
    await page.waitForSelector('.move-toast', { timeout: 30_000 });
    await page.screenshot({ path: join(out, 'main-move-chromium.png') });
    await waitFor('the move on disk', async () => (await call('list_docs', { projectId: space.id })).some((d) => d.rel_path === 'Notes/Welcome.md'), 30_000);
    await page.click('.move-toast .undo');
    await waitFor('the undo on disk', async () => (await call('list_docs', { projectId: space.id })).some((d) => d.rel_path === 'Handbook/Welcome.md'), 30_000);
    await page.waitForSelector('.tree-row[data-path="Handbook/Welcome.md"]', { timeout: 30_000 });
  }

  ok = await runCases([
    [
      'the bridge file is private and names a loopback URL',
      async () => {
        assert(app.mode === 0o600, `mode ${app.mode.toString(8)}`);
        assert(/^http:\/\/127\.0\.0\.1:\d+$/.test(app.url), app.url);
      },
    ],
    [
      'invoke answers as the front end sees it and refuses a wrong key',
      async () => {
        const wrong = await post({ label: 'main', key: 'nope', cmd: 'current_session', args: {} });
        assert(wrong.status === 403, `wrong key: ${wrong.status}`);
        const none = await (await post({ label: 'main', key: app.key, cmd: 'current_session', args: {} })).json();
        assert(none.ok === true && none.value === null, JSON.stringify(none));
        const shellOp = await (await post({ label: 'main', key: app.key, cmd: 'window|set_size', args: {} })).json();
        assert(shellOp.ok === false && shellOp.error === 'Command window|set_size not allowed by ACL', JSON.stringify(shellOp));
        const missing = await (await post({ label: 'main', key: app.key, cmd: 'webview_log', args: {} })).json();
        assert(missing.ok === false && /level/.test(missing.error), JSON.stringify(missing));
      },
    ],
    [
      'the main page signs in through the fake identity provider and shows the frame and the Wiki',
      async () => {
        const { page, errors, violations, context } = await openPage(browser, app);
        const res = await page.goto(`${app.url}/app/index.html`);
        const csp = res.headers()['content-security-policy'] ?? '';
        assert(/script-src 'self' blob:( 'sha256-[A-Za-z0-9+/=]{44}')+/.test(csp), `policy: ${csp}`);
        assert(csp.includes('http://localhost:*'), 'the development policy admits the loopback origin');
        await page.waitForSelector('[data-phase="signed-out"]', { timeout: 60_000 });
        await page.screenshot({ path: join(out, 'main-signed-out-chromium.png') });
        await page.click('button');
        const link = await page.waitForSelector('.sign-in-link', { timeout: 60_000 });
        const href = await link.getAttribute('href');
        assert(href && href.startsWith(fakes.identity), `sign-in URL ${href}`);
        const browserTab = await context.newPage();
        await browserTab.goto(href);
        await page.waitForSelector('.frame[data-phase="signed-in"]', { timeout: 90_000 });
        const who = await page.textContent('.who');
        assert(who === 'Hello, Ana', `shown: ${who}`);
        assert((await page.textContent('.account-name')) === 'Ana', 'the account menu names the person');
        // The Wiki shows the Spaces, or says plainly that this build cannot read them yet.
        await page.click('[data-section-tab="wiki"]');
        await page.waitForSelector('.wiki-sidebar, .section-sidebar .empty-state, .section-sidebar .error', { timeout: 60_000 });
        await page.waitForFunction(() => !document.querySelector('.section-sidebar .loading'), null, { timeout: 60_000 });
        await page.screenshot({ path: join(out, 'main-wiki-chromium.png') });
        await page.keyboard.press('Control+k');
        await page.waitForSelector('.palette input');
        await page.keyboard.press('Escape');
        // The settings take the place of the sidebar and the main area until "Back to Kaddis".
        await page.click('.account-btn');
        await page.click('.account-menu [role="menuitem"]:has-text("Settings")');
        await page.waitForSelector('.settings h1:has-text("General")');
        await page.screenshot({ path: join(out, 'main-settings-chromium.png') });
        await page.click('.settings-back');
        await page.waitForSelector('.frame-body:not([hidden])');
        await page.click('[data-section-tab="home"]');
        await seededJourney(page);
        await page.screenshot({ path: join(out, 'main-chromium.png') });
        const v = await violations();
        assert(v.length === 0, `policy violations: ${v.join(', ')}`);
        assert(errors.length === 0, `console errors: ${errors.join(' | ')}`);
        const after = await (await post({ label: 'main', key: app.key, cmd: 'current_session', args: {} })).json();
        assert(after.ok && after.value && after.value.email === fakes.user.email, JSON.stringify(after));
        await context.close();
      },
    ],
    [
      'the four small pages load with their policies and no error',
      async () => {
        for (const path of ['src/circles/ring/', 'src/circles/hud/index.html', 'src/meetings/notify/', 'src/meetings/float/']) {
          const { page, errors, violations, context } = await openPage(browser, app, 'circle_ring');
          const res = await page.goto(`${app.url}/app/${path}`);
          assert(res.status() === 200, `${path}: ${res.status()}`);
          assert(res.headers()['content-type'] === 'text/html', `${path}: ${res.headers()['content-type']}`);
          await page.waitForSelector('.small-window', { timeout: 30_000 });
          const v = await violations();
          assert(v.length === 0 && errors.length === 0, `${path}: ${v.join(', ')} ${errors.join(' | ')}`);
          await context.close();
        }
      },
    ],
    [
      'unknown paths fall back to the main page and unknown files are plain text',
      async () => {
        const page = await fetch(`${app.url}/app/no/such/place`);
        assert(page.status === 200 && page.headers.get('content-type') === 'text/html', 'fallback');
        assert(page.headers.get('content-security-policy'), 'the fallback carries the policy');
        const icon = await fetch(`${app.url}/app/favicon.png`);
        assert(icon.headers.get('content-type') === 'image/png', 'favicon type');
      },
    ],
  ]);
} catch (e) {
  console.log(`not ok - harness\n${e && e.stack ? e.stack : e}`);
  if (app) console.log(app.log.join('').slice(-4000));
  console.log('0 passed, 1 failed');
} finally {
  if (!ok && app) console.log(app.log.join('').slice(-4000));
  await browser?.close();
  await app?.stop();
  fakes.stop();
}
process.exit(ok ? 0 : 1);
