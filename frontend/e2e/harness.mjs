// End-to-end harness: the fakes of the cloud and the identity provider, the application with the
// loopback bridge (headless shell), and Debian's Chromium driven by playwright-core.
import { spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

export function args() {
  const out = {};
  const a = process.argv.slice(2);
  for (let i = 0; i + 1 < a.length; i += 2) out[a[i].replace(/^--/, '')] = a[i + 1];
  return out;
}

export async function waitFor(what, fn, timeoutMs) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

export async function startFakes(program) {
  const child = spawn(program, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const line = await new Promise((resolve, reject) => {
    const rl = createInterface({ input: child.stdout });
    rl.once('line', resolve);
    child.once('exit', (code) => reject(new Error(`fake services exited (${code})`)));
  });
  return { child, ...JSON.parse(line), stop: () => child.stdin.end() };
}

// The application in a folder of its own, headless, pointed at the fakes. A stand-in xdg-open
// keeps any real browser out: the page shows the sign-in link and the test follows it.
export async function startApp(program, fakes) {
  const dir = mkdtempSync(join(tmpdir(), 'halvo-e2e-'));
  for (const d of ['data', 'config', 'cache', 'home', 'bin']) mkdirSync(join(dir, d));
  writeFileSync(join(dir, 'bin', 'xdg-open'), '#!/bin/sh\nexit 0\n');
  chmodSync(join(dir, 'bin', 'xdg-open'), 0o755);
  const bridgeFile = join(dir, 'bridge.json');
  const env = {
    ...process.env,
    PATH: `${join(dir, 'bin')}:${process.env.PATH}`,
    HOME: join(dir, 'home'),
    XDG_DATA_HOME: join(dir, 'data'),
    XDG_CONFIG_HOME: join(dir, 'config'),
    XDG_CACHE_HOME: join(dir, 'cache'),
    HALVO_TEST_BRIDGE_FILE: bridgeFile,
    HALVO_SESSION_STORE: `file:${join(dir, 'session.json')}`,
    HALVO_UNSAFE_ENV: '1',
    CLOUD_URL: fakes.cloud,
    WORKOS_API_URL: fakes.identity,
    WORKOS_CLIENT_ID: 'client_e2e',
  };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  delete env.KADDIS_SMOKE_BOOT;
  const log = [];
  const child = spawn(program, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  child.stdout.on('data', (d) => log.push(String(d)));
  child.stderr.on('data', (d) => log.push(String(d)));
  let exited = null;
  child.once('exit', (code) => (exited = code));
  const bridge = await waitFor(
    'the bridge file',
    () => {
      if (exited !== null) throw new Error(`the application exited (${exited}):\n${log.join('')}`);
      if (!existsSync(bridgeFile)) return null;
      const text = readFileSync(bridgeFile, 'utf8');
      return text.trim() ? JSON.parse(text) : null;
    },
    240_000,
  );
  const mode = (await import('node:fs')).statSync(bridgeFile).mode & 0o777;
  return {
    ...bridge,
    dir,
    mode,
    log,
    async stop() {
      if (exited === null) {
        child.kill('SIGTERM');
        await waitFor('the application to end', () => exited !== null, 60_000).catch(() => child.kill('SIGKILL'));
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

export async function launchChromium() {
  const executablePath =
    process.env.HALVO_CHROMIUM ?? (existsSync('/usr/lib/chromium/chromium') ? '/usr/lib/chromium/chromium' : '/usr/bin/chromium');
  return chromium.launch({
    executablePath,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--no-first-run'],
  });
}

// A page of the bridge with the harness's marker set before any script, and its console errors and
// policy violations recorded.
export async function openPage(browser, bridge, label = 'main') {
  const context = await browser.newContext({ viewport: { width: 1100, height: 720 } });
  await context.addInitScript(
    ({ url, key, label }) => {
      window.__HALVO_TEST__ = { url, key, label };
      window.__violations = [];
      document.addEventListener('securitypolicyviolation', (e) =>
        window.__violations.push(`${e.effectiveDirective} ${e.blockedURI}`),
      );
    },
    { url: bridge.url, key: bridge.key, label },
  );
  const page = await context.newPage();
  const errors = [];
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  page.on('pageerror', (e) => errors.push(String(e)));
  return { context, page, errors, violations: () => page.evaluate(() => window.__violations) };
}

// A tiny runner that prints the closing line CTest and CI read.
export async function runCases(cases) {
  let passed = 0;
  let failed = 0;
  for (const [name, fn] of cases) {
    try {
      await fn();
      passed += 1;
      console.log(`ok - ${name}`);
    } catch (e) {
      failed += 1;
      console.log(`not ok - ${name}\n${e && e.stack ? e.stack : e}`);
    }
  }
  console.log(`${passed} passed, ${failed} failed`);
  return failed === 0;
}

export function assert(cond, message) {
  if (!cond) throw new Error(message);
}
