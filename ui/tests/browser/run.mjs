// The built page in Debian's Chromium with a fake command bridge. Needs
// `npm run build` first; never downloads a browser.
import assert from 'node:assert/strict';
import { readdir, readFile } from 'node:fs/promises';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { installFakeBridge } from './fake_bridge.mjs';
import { serveDirectory } from './static_server.mjs';

const DIST = fileURLToPath(new URL('../../dist', import.meta.url));
const CHROMIUM = process.env.CHROMIUM_PATH || '/usr/bin/chromium';
const LAUNCH_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];
// An upper bound for the page to settle, not a speed requirement.
const SETTLE_MS = 10_000;

const signedOut = {
  signedIn: false,
  user: null,
  apiBase: null,
  tracking: false,
  sync: { online: true, syncing: false, authExpired: false },
  platform: 'linux',
  agentVersion: '1.3.0',
};
const signedIn = {
  ...signedOut,
  signedIn: true,
  apiBase: 'https://quorvel.example',
  user: {
    id: 'b3c1c0de-0000-4000-8000-000000000001',
    organizationId: 'org-1',
    organizationName: 'Example Works',
    name: 'Ada Lovelace',
    email: 'ada@example.com',
    role: 'EMPLOYEE',
    status: 'ACTIVE',
    timezone: 'Europe/London',
  },
};

async function textOf(page, testId) {
  const element = page.getByTestId(testId);
  return (await element.count()) === 0 ? null : element.textContent();
}

async function waitForText(page, testId, expected) {
  try {
    await page.waitForFunction(
      ([id, text]) => document.querySelector(`[data-testid="${id}"]`)?.textContent === text,
      [testId, expected],
      { timeout: SETTLE_MS },
    );
  } catch {
    assert.fail(`${testId} shows ${JSON.stringify(await textOf(page, testId))}, expected ${JSON.stringify(expected)}`);
  }
}

async function filesUnder(folder) {
  const entries = await readdir(folder, { recursive: true, withFileTypes: true });
  return entries
    .filter((entry) => entry.isFile())
    .map((entry) => relative(folder, join(entry.parentPath, entry.name)))
    .sort();
}

const pageCases = [
  {
    name: 'shows the signed-out snapshot of get_state, then the signed-in tick',
    scenario: { envelopes: { get_state: { ok: signedOut } }, ticks: [signedIn] },
    async check(page) {
      await page.locator('[data-state-loaded="true"]').waitFor({ timeout: SETTLE_MS });
      assert.equal(await page.title(), 'Quorvel Desktop Tracker');
      assert.equal(await textOf(page, 'signed-in-state'), 'Not signed in');
      assert.match(await textOf(page, 'agent-version'), /^Quorvel Desktop Tracker v1\.3\.0$/);
      assert.deepEqual(await page.evaluate(() => window.__fakeQuorvel.requests), [{ cmd: 'get_state', args: {} }]);

      await page.evaluate(() => window.__fakeQuorvel.pushTick(0));
      await waitForText(page, 'signed-in-state', 'Signed in as Ada Lovelace (ada@example.com)');
      assert.equal(await textOf(page, 'error'), null);
      const logoWidth = await page.locator('img.logo').evaluate((img) => img.naturalWidth);
      assert.ok(logoWidth > 0, 'the app icon did not load');
    },
  },
  ...[
    { label: "the shell's error string", error: 'bad arguments', message: 'bad arguments' },
    { label: 'a CommandError', error: { code: 'LOCAL_DB_ERROR', message: 'database is locked' }, message: 'database is locked' },
  ].map(({ label, error, message }) => ({
    name: `shows the normalised message when get_state fails with ${label}`,
    scenario: { envelopes: { get_state: { error } }, ticks: [] },
    async check(page) {
      await waitForText(page, 'error', message);
      assert.equal(await page.locator('[data-state-loaded="true"]').count(), 0);
      assert.equal(await textOf(page, 'signed-in-state'), null);
    },
  })),
];

async function runPageCase(browser, origin, { scenario, check }) {
  const context = await browser.newContext({ viewport: { width: 420, height: 760 } });
  try {
    const page = await context.newPage();
    const pageErrors = [];
    const foreignRequests = [];
    page.on('pageerror', (error) => pageErrors.push(error.message));
    page.on('request', (request) => {
      if (!request.url().startsWith(`${origin}/`)) foreignRequests.push(request.url());
    });
    await page.addInitScript(installFakeBridge, scenario);
    await page.goto(`${origin}/index.html`);

    await check(page);

    assert.deepEqual(pageErrors, [], 'the page threw');
    assert.deepEqual(await page.evaluate(() => window.__fakeQuorvel.violations), [], 'the content security policy blocked something');
    assert.deepEqual(foreignRequests, [], 'the page reached beyond its own origin');
  } finally {
    await context.close();
  }
}

const fileCases = [
  {
    name: 'dist holds exactly the files the window shell serves',
    async check() {
      assert.deepEqual(await filesUnder(DIST), ['assets/app.css', 'assets/app.js', 'assets/icon.svg', 'index.html']);
      const html = await readFile(join(DIST, 'index.html'), 'utf8');
      for (const asset of ['assets/app.js', 'assets/app.css', 'assets/icon.svg']) {
        assert.match(html, new RegExp(`"\\.?/${asset.replace('.', '\\.')}"`), `index.html does not load ${asset}`);
      }
      assert.doesNotMatch(html, /<script(?![^>]*\ssrc=)[^>]*>/, 'index.html has an inline script');
    },
  },
];

async function main() {
  let passed = 0;
  let failed = 0;
  const record = async (name, run) => {
    try {
      await run();
      passed += 1;
      console.log(`ok   ${name}`);
    } catch (error) {
      failed += 1;
      console.log(`FAIL ${name}\n     ${String(error?.message ?? error).split('\n').join('\n     ')}`);
    }
  };

  for (const testCase of fileCases) await record(testCase.name, testCase.check);

  let server;
  let browser;
  try {
    server = await serveDirectory(DIST);
    browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: LAUNCH_ARGS });
    for (const testCase of pageCases) {
      await record(testCase.name, () => runPageCase(browser, server.origin, testCase));
    }
  } catch (error) {
    failed += 1;
    console.log(`FAIL could not start the browser or the server: ${error?.message ?? error}`);
  } finally {
    await browser?.close();
    await server?.close();
  }

  console.log(`${passed} passed, ${failed} failed`);
  process.exitCode = failed === 0 ? 0 : 1;
}

await main();
