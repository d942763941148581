// The built page in Debian's Chromium with a fake command bridge. Needs
// `npm run build` first; never downloads a browser.
import assert from 'node:assert/strict';
import { readdir, readFile } from 'node:fs/promises';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { createRequire } from 'node:module';
import { installFakeBridge } from './fake_bridge.mjs';
import { crowded, projects, signedIn, signedOut, tracking } from './snapshots.mjs';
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
const AXE_SOURCE = await readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

const loading = (first, extra = {}) => ({
  get_state: { ok: first },
  list_projects: { ok: projects },
  last_selection: { ok: { projectId: 'p1', taskId: 't1' } },
  refresh_policy: { ok: first },
  ...extra,
});
const needsAck = { ...signedIn, policy: { ...signedIn.policy, version: 'v8', requiresAcknowledgement: true } };
const idle = { ...tracking, idle: { idleSince: '2027-01-15T09:02:00.000Z', idleSeconds: 600, autoStopAt: '2027-01-15T09:32:00.000Z' } };
const pendingLink = {
  ...signedOut,
  deviceLink: {
    userCode: 'WDJB-MJHT',
    verificationUri: 'https://quorvel.example/device',
    verificationUriComplete: 'https://quorvel.example/device?code=WDJB-MJHT',
    expiresAt: '2027-01-15T09:15:00.000Z',
    status: 'PENDING',
    message: null,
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


async function requestsOf(page) {
  return page.evaluate(() => window.__fakeQuorvel.requests);
}

async function waitForRequest(page, cmd) {
  try {
    await page.waitForFunction((name) => window.__fakeQuorvel.requests.some((r) => r.cmd === name), cmd, { timeout: SETTLE_MS });
  } catch {
    assert.fail(`the page never sent ${cmd}; it sent ${JSON.stringify((await requestsOf(page)).map((r) => r.cmd))}`);
  }
  return (await requestsOf(page)).filter((r) => r.cmd === cmd);
}

// axe-core in the page; CDP evaluation is not subject to the page's CSP.
async function seriousFindings(page) {
  await page.evaluate(`${AXE_SOURCE}\n;undefined`);
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.slice(0, 3).map((n) => n.target.join(' ')) }));
  });
  return violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
}

// The accessible-ish name of the focused element, enough to follow the order.
function focusedName(page) {
  return page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return null;
    let label = el.getAttribute('aria-label');
    if (!label && el.labels?.length) {
      const caption = el.labels[0].cloneNode(true);
      caption.querySelectorAll('select, input').forEach((control) => control.remove());
      label = caption.textContent;
    }
    return (label || el.textContent).replace(/\s+/g, ' ').trim();
  });
}

async function focusOutlineShows(page) {
  return page.evaluate(() => {
    const style = getComputedStyle(document.activeElement);
    return style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0;
  });
}

async function tabUntil(page, name, limit = 40) {
  const seen = [];
  for (let i = 0; i < limit; i += 1) {
    await page.keyboard.press('Tab');
    const focused = await focusedName(page);
    seen.push(focused);
    if (focused === name) return seen;
  }
  assert.fail(`Tab never reached ${JSON.stringify(name)}; it went ${JSON.stringify(seen)}`);
}

const audits = [
  { label: 'the sign-in screen', first: signedOut, ready: 'text=Sign in with your browser' },
  {
    label: 'password sign-in with an error',
    first: signedOut,
    extra: { login: { error: { code: 'INVALID_CREDENTIALS', message: 'Wrong e-mail or password.' } } },
    async prepare(page) {
      await page.getByRole('button', { name: 'Sign in with a password instead' }).click();
      await page.getByLabel('E-mail').fill('ada@example.com');
      await page.getByLabel('Password').fill('nope');
      await page.getByRole('button', { name: 'Sign in', exact: true }).click();
      await page.getByText('Wrong e-mail or password.').waitFor({ timeout: SETTLE_MS });
    },
  },
  { label: 'a browser sign-in waiting for its code', first: pendingLink, ready: '[data-testid="user-code"]' },
  { label: 'the running timer', first: tracking, ready: '[data-testid="main-button"][aria-label="Stop timer"]' },
  { label: 'every status panel at once', first: crowded, ready: '[data-testid="panel-clock"]' },
  { label: 'the policy screen', first: needsAck, ready: 'role=dialog[name="What Quorvel records"]' },
  { label: 'the idle dialog', first: idle, ready: 'role=alertdialog' },
];

pageCases.push(
  ...audits.flatMap(({ label, first, extra, ready, prepare }) =>
    ['light', 'dark'].map((colorScheme) => ({
      name: `${label} has no serious accessibility finding (${colorScheme})`,
      scenario: { envelopes: loading(first, extra), ticks: [] },
      contextOptions: { colorScheme },
      async check(page) {
        await page.locator('[data-state-loaded="true"]').waitFor({ timeout: SETTLE_MS });
        if (ready) await page.locator(ready).first().waitFor({ timeout: SETTLE_MS });
        if (prepare) await prepare(page);
        assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), colorScheme);
        assert.deepEqual(await seriousFindings(page), []);
      },
    })),
  ),
  {
    name: 'signs in with a password by keyboard alone, with a visible focus',
    scenario: { envelopes: loading(signedOut, { login: { ok: signedIn } }), ticks: [] },
    async check(page) {
      await page.locator('text=Sign in with your browser').waitFor({ timeout: SETTLE_MS });
      await tabUntil(page, 'Sign in with a password instead');
      assert.ok(await focusOutlineShows(page), 'the focused link has no visible outline');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.activeElement?.getAttribute('type') === 'email', null, { timeout: SETTLE_MS });
      await page.keyboard.type('ada@example.com');
      await page.keyboard.press('Tab');
      await page.keyboard.type('s3cret');
      await page.keyboard.press('Enter');
      const [login] = await waitForRequest(page, 'login');
      assert.deepEqual(login.args, { apiBase: 'https://quorvel.example', email: 'ada@example.com', password: 's3cret' });
      await waitForText(page, 'signed-in-state', 'Signed in as Ada Lovelace (ada@example.com)');
      assert.equal(await page.evaluate(() => localStorage.getItem('quorvel.server')), 'https://quorvel.example');
    },
  },
  {
    name: 'the tracking screen follows its visual order with Tab, and stops by keyboard',
    scenario: { envelopes: loading(tracking, { stop_timer: { ok: signedIn } }), ticks: [] },
    async check(page) {
      await page.locator('[data-testid="main-button"][aria-label="Stop timer"]').waitFor({ timeout: SETTLE_MS });
      await page.waitForFunction(() => document.querySelector('select')?.value === 'p1', null, { timeout: SETTLE_MS });
      const order = await tabUntil(page, 'Stop timer');
      assert.deepEqual(order, [
        '3 queued',
        'What Quorvel records',
        'Toggle theme',
        'Sign out (queued data stays on this device)',
        'Project',
        'Task',
        'New task',
        'Take a break',
        'Stop timer',
      ]);
      assert.ok(await focusOutlineShows(page), 'the main button has no visible focus');
      await page.keyboard.press('Enter');
      await waitForRequest(page, 'stop_timer');
      await page.locator('[data-testid="main-button"][aria-label="Start timer"]').waitFor({ timeout: SETTLE_MS });
    },
  },
  {
    name: 'the policy screen keeps focus inside and closes with Escape when nothing needs accepting',
    scenario: { envelopes: loading(signedIn), ticks: [] },
    async check(page) {
      await page.locator('[data-testid="main-button"]').waitFor({ timeout: SETTLE_MS });
      await page.getByRole('button', { name: 'What Quorvel records' }).first().click();
      const dialog = page.getByRole('dialog', { name: 'What Quorvel records' });
      await dialog.waitFor({ timeout: SETTLE_MS });
      for (let i = 0; i < 8; i += 1) {
        await page.keyboard.press('Tab');
        assert.ok(await dialog.evaluate((d) => d.contains(document.activeElement)), `focus left the dialog after ${i + 1} Tab presses`);
      }
      await page.getByRole('link', { name: 'Open My Tracking in the dashboard' }).click();
      await page.waitForFunction(() => window.__fakeQuorvel.opened.length === 1, null, { timeout: SETTLE_MS });
      assert.deepEqual(await page.evaluate(() => window.__fakeQuorvel.opened), ['https://quorvel.example/me/tracking']);
      assert.match(page.url(), /\/index\.html$/, 'the page navigated away');
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached', timeout: SETTLE_MS });
      try {
        await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'What Quorvel records', null, { timeout: SETTLE_MS });
      } catch {
        assert.fail(`focus did not return to the opener but went to ${JSON.stringify(await focusedName(page))}`);
      }
    },
  },
  {
    name: 'follows the system theme until one is chosen, then remembers the choice',
    scenario: { envelopes: loading(signedIn), ticks: [] },
    contextOptions: { colorScheme: 'dark' },
    async check(page) {
      await page.locator('[data-testid="main-button"]').waitFor({ timeout: SETTLE_MS });
      assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
      const darkBackground = await page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor);
      await page.getByRole('button', { name: 'Toggle theme' }).click();
      assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'light');
      assert.notEqual(await page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor), darkBackground);
      await page.reload();
      await page.locator('[data-testid="main-button"]').waitFor({ timeout: SETTLE_MS });
      assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'light');
    },
  },
  {
    name: 'counts the session clock between ticks and follows the next tick',
    scenario: { envelopes: loading(tracking), ticks: [{ ...tracking, elapsedSessionSeconds: 700 }] },
    async check(page) {
      await waitForText(page, 'clock', '00:11:15');
      await waitForText(page, 'clock', '00:11:16');
      await page.evaluate(() => window.__fakeQuorvel.pushTick(0));
      await waitForText(page, 'clock', '00:11:40');
    },
  },
);

async function runPageCase(browser, origin, { scenario, check, contextOptions = {} }) {
  const context = await browser.newContext({ viewport: { width: 420, height: 760 }, ...contextOptions });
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
      assert.deepEqual(await filesUnder(DIST), ['assets/app.css', 'assets/app.js', 'index.html', 'quorvel.svg']);
      const html = await readFile(join(DIST, 'index.html'), 'utf8');
      for (const asset of ['assets/app.js', 'assets/app.css', 'quorvel.svg']) {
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
