// The main window's whole journey in headless Chromium against the stand-in back end (the Wiki's
// commands answered the way the application answers them): sign-in, the Space list, a folder, a document, a backlink, the
// command palette and a move with its undo; screenshots of each main view in both themes.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { args, assert, launchChromium, runCases, waitFor } from './harness.mjs';
import { startStub } from './stub-backend.mjs';

const opts = args();
const out = opts.out ?? 'e2e-artifacts';
mkdirSync(out, { recursive: true });

const stub = await startStub(opts.dist);
const browser = await launchChromium();
let ok = false;

async function openMain(colorScheme = 'light') {
  const context = await browser.newContext({ viewport: { width: 1100, height: 720 }, colorScheme });
  await context.addInitScript(({ url }) => {
    window.__HALVO_TEST__ = { url, key: 'stub', label: 'main' };
  }, { url: stub.url });
  const page = await context.newPage();
  const errors = [];
  // The stand-in has no event socket; everything else must be clean.
  page.on('console', (m) => m.type() === 'error' && !/WebSocket/.test(m.text()) && errors.push(m.text()));
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`${stub.url}/app/index.html`);
  return { context, page, errors };
}

try {
  ok = await runCases([
    [
      'sign-in, Space list, folder, document, backlink, palette, move with undo',
      async () => {
        const { page, errors, context } = await openMain();
        await page.waitForSelector('[data-phase="signed-out"] button', { timeout: 30_000 });
        assert((await page.textContent('h1')) === 'Sign in to continue', 'sign-in title');
        await page.click('[data-phase="signed-out"] button');
        await page.waitForSelector('.frame', { timeout: 30_000 });
        await page.screenshot({ path: join(out, 'journey-1-home.png') });

        await page.click('[data-section-tab="wiki"]');
        await page.waitForSelector('.space-block[data-space="p-general"] .tree-row[data-path="Handbook"]');
        const spaces = await page.$$eval('.space-block .space-name', (els) => els.map((e) => e.textContent));
        assert(JSON.stringify(spaces) === JSON.stringify(['Acme', 'Launch']), `spaces: ${spaces}`);
        await page.screenshot({ path: join(out, 'journey-2-wiki.png') });
        await page.click('.wiki-sidebar .entries button:has-text("Explore")');
        await page.waitForSelector('.lens-bar');
        await page.screenshot({ path: join(out, 'journey-2-explore.png') });

        await page.click('.tree-row[data-path="Handbook"] .tree-label');
        await page.waitForSelector('.folder-title:has-text("Handbook")');
        const cards = await page.$$eval('.card-item .card-name', (els) => els.map((e) => e.textContent));
        assert(JSON.stringify(cards) === JSON.stringify(['logo.png', 'Roadmap', 'Welcome']), `cards: ${cards}`);
        await page.screenshot({ path: join(out, 'journey-3-folder.png') });

        await page.click('.card-item:has-text("Welcome")');
        await page.waitForSelector('.doc-title:has-text("Welcome")');
        await page.waitForSelector('.backlinks summary');
        assert((await page.textContent('.backlinks summary')) === 'Linked from · 1', 'backlink count');
        assert((await page.textContent('.prop dd')) === 'Ana Lima', 'property value');
        await page.screenshot({ path: join(out, 'journey-4-document.png') });

        await page.click('.backlinks summary');
        await page.click('.backlink');
        await page.waitForSelector('.doc-title:has-text("Weekly sync")');
        await page.click('.markdown a.wikilink');
        await page.waitForSelector('.doc-title:has-text("Welcome")');
        await page.click('[aria-label="Back (⌘[)"]');
        await page.waitForSelector('.doc-title:has-text("Weekly sync")');

        await page.keyboard.press('Control+k');
        await page.waitForSelector('.palette input');
        await page.keyboard.type('road');
        await page.waitForSelector('.palette-item[data-entry="doc:p-general:Handbook/Roadmap.md"]');
        await page.screenshot({ path: join(out, 'journey-5-palette.png') });
        await page.keyboard.press('Enter');
        await page.waitForSelector('.doc-title:has-text("Roadmap")');

        await page.click('.tree-row[data-path="Handbook"] .chev-btn');
        await page.click('.tree-row[data-path="Handbook/Roadmap.md"] .more-btn');
        await page.waitForSelector('.item-menu >> text=Archive');
        await page.screenshot({ path: join(out, 'journey-6-item-menu.png') });
        await page.click('.item-menu >> text=Move to…');
        await page.click('.folder-option:has-text("Notes") input');
        await page.screenshot({ path: join(out, 'journey-6-move.png') });
        await page.click('.move-dialog button[type="submit"]');
        await page.waitForSelector('.move-toast');
        assert((await page.textContent('.move-toast')).includes('Moved to Notes'), 'toast text');
        await page.waitForSelector('.doc-page[data-doc="Notes/Roadmap.md"]');
        assert(stub.state.docs['p-general'].some((d) => d.rel_path === 'Notes/Roadmap.md'), 'moved on the back end');
        await page.click('.move-toast .undo');
        await waitFor('the undo', () => stub.state.docs['p-general'].some((d) => d.rel_path === 'Handbook/Roadmap.md'), 10_000);
        await page.waitForSelector('.move-toast', { state: 'detached' });
        await page.waitForSelector('.tree-row[data-path="Handbook/Roadmap.md"]');
        assert(errors.length === 0, `console errors: ${errors.join(' | ')}`);
        await context.close();
      },
    ],
    [
      'the dark theme is applied before the first paint and kept',
      async () => {
        const { page, errors, context } = await openMain('dark');
        await page.waitForSelector('.frame', { timeout: 30_000 });
        assert(await page.evaluate(() => document.documentElement.classList.contains('dark')), 'dark class');
        await page.click('[data-section-tab="wiki"]');
        await page.waitForSelector('.tree-row[data-path="Handbook"]');
        await page.click('.tree-row[data-path="Notes"] .tree-label');
        await page.click('.card-item:has-text("Weekly sync")');
        await page.waitForSelector('.doc-title:has-text("Weekly sync")');
        await page.screenshot({ path: join(out, 'journey-dark-document.png') });
        assert(errors.length === 0, `console errors: ${errors.join(' | ')}`);
        await context.close();
      },
    ],
  ]);
} catch (e) {
  console.log(`not ok - harness\n${e && e.stack ? e.stack : e}`);
  console.log('0 passed, 1 failed');
} finally {
  await browser.close();
  stub.close();
}
process.exit(ok ? 0 : 1);
