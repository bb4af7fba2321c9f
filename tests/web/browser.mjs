// What the page's tests share: the page served from build/web, headless
// Chromium from PATH driven by playwright-core, a fresh profile each time,
// and the native build's vtu and vtu-pc to hold the page against.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';

export const sourceDir = process.env.VTU_SOURCE_DIR || new URL('../..', import.meta.url).pathname;
export const webDir = process.env.VTU_WEB_DIR || join(sourceDir, 'build/web');
export const nativeDir = process.env.VTU_NATIVE_DIR || join(sourceDir, 'build/debug');

/// Ends the test as skipped (CTest's SKIP_RETURN_CODE), saying why.
export function skip(why) {
  console.log(`skipped: ${why}`);
  process.exit(77);
}

export function fail(message) {
  console.error(`FAILED: ${message}`);
  process.exit(1);
}

export function check(ok, message) {
  if (!ok) fail(message);
}

function chromiumPath() {
  if (process.env.VTU_CHROMIUM) return process.env.VTU_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const path = join(dir, name);
      if (existsSync(path)) return path;
    }
  }
  return null;
}

/// Chromium with a new profile, the page's server, and the native tools;
/// skips when Chromium or playwright-core is missing.
export async function start({ width = 1400, height = 1100 } = {}) {
  const chromium = chromiumPath();
  if (!chromium) skip('no chromium on PATH (apt-get install chromium): the page is not tested in a browser');
  let playwright;
  try {
    playwright = createRequire(join(sourceDir, 'package.json'))('playwright-core');
  } catch {
    skip('playwright-core is not installed (tools/setup.sh runs npm ci): the page is not tested in a browser');
  }
  if (!existsSync(join(webDir, 'vtu.wasm'))) fail(`no page in ${webDir}: build it first (make web)`);
  const { serve } = await import(join(sourceDir, 'tools/web_serve.mjs'));
  const { server, url } = await serve(webDir);
  const profile = mkdtempSync(join(tmpdir(), 'vtu-chromium-'));
  const context = await playwright.chromium.launchPersistentContext(profile, {
    executablePath: chromium,
    headless: true,
    acceptDownloads: true,
    viewport: { width, height },
    deviceScaleFactor: 1,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  const page = context.pages()[0] || (await context.newPage());
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  return {
    url, page, context, errors,
    async close() {
      await context.close();
      server.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/// Opens the page with this command line and waits for the first picture.
export async function open(t, args = '') {
  await t.page.goto(t.url + (args ? '?args=' + encodeURIComponent(args).replace(/%20/g, '+') : ''));
  await t.page.waitForFunction(() => window.vtuPage && window.vtuPage.frames > 0, null, { timeout: 20000 });
  await t.page.focus('#screen');
}

/// Waits until the text screen shows `text`.
export async function waitForText(t, text, timeout = 10000) {
  try {
    await t.page.waitForFunction((s) => window.vtuPage.screenText.includes(s), text, { timeout });
  } catch {
    fail(`the screen never showed "${text}"; it shows:\n${await t.page.evaluate(() => window.vtuPage.screenText)}` +
         `\n(title: ${await t.page.textContent('#title')}; errors: ${t.errors.join('; ')})`);
  }
}

/// Waits until the title line holds `text`.
export async function waitForTitle(t, text, timeout = 10000) {
  try {
    await t.page.waitForFunction((s) => document.getElementById('title').textContent.includes(s), text, { timeout });
  } catch {
    fail(`the title never said "${text}": ${await t.page.textContent('#title')}`);
  }
}

/// Waits for vtu's run to end; its exit status.
export async function waitForEnd(t, timeout = 20000) {
  await t.page.waitForFunction(() => window.vtuPage.status !== undefined, null, { timeout });
  return t.page.evaluate(() => window.vtuPage.status);
}

/// The highlighted row of the text screen (black on light grey), or "".
export async function highlighted(t) {
  return t.page.evaluate(() => {
    const rows = window.vtuPage.screenText.split('\n');
    const attributes = window.vtuPage.screenAttributes;
    for (let r = 0; r < attributes.length; ++r) {
      const cols = [...rows[r]];
      let lit = '';
      for (let c = 0; c < attributes[r].length; ++c) if (attributes[r][c] === 0x70) lit += cols[c];
      if (lit.trim().length > 2) return lit.trim();
    }
    return '';
  });
}

/// Runs a native executable of the build; its standard output.
export function native(program, args, options = {}) {
  const path = join(nativeDir, program);
  if (!existsSync(path)) fail(`no native ${program} in ${nativeDir}: build the native tree first (make test does)`);
  return execFileSync(path, args, { encoding: 'utf8', env: { ...process.env, VTU_DISPLAY: 'none' }, ...options });
}

export function tempDir(prefix = 'vtu-web-test-') {
  return mkdtempSync(join(tmpdir(), prefix));
}
