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
  await t.page.waitForFunction(() => window.vtuPage && window.vtuPage.status !== undefined, null, { timeout });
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
  return execFileSync(path, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, VTU_DISPLAY: 'none' }, ...options });
}

export function tempDir(prefix = 'vtu-web-test-') {
  return mkdtempSync(join(tmpdir(), prefix));
}

/// Compares the canvas with a native picture (PNG bytes) of the same screen,
/// decoded by the browser. The picture fills the canvas's 4:3 area (the
/// canvas must be 4:3): a canvas pixel that shows one picture pixel alone
/// must be that pixel exactly, one on a seam between picture pixels must lie
/// between their colours. Resolves to { width, height, exact, blended, bad }.
export async function compareCanvas(t, png) {
  return t.page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
                                           { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const sw = bitmap.width, sh = bitmap.height;
    const off = new OffscreenCanvas(sw, sh).getContext('2d');
    off.drawImage(bitmap, 0, 0);
    const src = off.getImageData(0, 0, sw, sh).data;
    const screen = document.getElementById('screen');
    const w = screen.width, h = screen.height;
    const dst = screen.getContext('2d').getImageData(0, 0, w, h).data;
    const result = { width: sw, height: sh, canvas: [w, h], exact: 0, blended: 0, bad: 0, first: null };
    if (w * 3 !== h * 4) return { ...result, bad: -1 };
    const span = (i, n, m) => [Math.floor((i * n) / m), Math.floor(((i + 1) * n - 1) / m)];
    for (let y = 0; y < h; ++y) {
      const [y0, y1] = span(y, sh, h);
      for (let x = 0; x < w; ++x) {
        const [x0, x1] = span(x, sw, w);
        const d = (y * w + x) * 4;
        let ok = true;
        for (let c = 0; c < 3; ++c) {
          let lo = 255, hi = 0;
          for (const sy of [y0, y1]) for (const sx of [x0, x1]) {
            const v = src[(sy * sw + sx) * 4 + c];
            lo = Math.min(lo, v);
            hi = Math.max(hi, v);
          }
          if (dst[d + c] < lo || dst[d + c] > hi) ok = false;
        }
        if (!ok) {
          if (!result.first) result.first = { x, y, canvas: [dst[d], dst[d + 1], dst[d + 2]], picture: [x0, y0, x1, y1] };
          result.bad++;
        } else if (x0 === x1 && y0 === y1) result.exact++;
        else result.blended++;
      }
    }
    return result;
  }, Buffer.from(png).toString('base64'));
}

/// The pixels of a PNG as the browser decodes them (RGBA, as text to
/// compare): two files whose pictures are the same give the same text.
export async function decodedPixels(t, png) {
  return t.page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
                                           { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const off = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
    off.drawImage(bitmap, 0, 0);
    const data = off.getImageData(0, 0, bitmap.width, bitmap.height).data;
    let hash = 0x811c9dc5;
    for (const v of data) hash = Math.imul(hash ^ v, 16777619) >>> 0;
    return `${bitmap.width}x${bitmap.height}:${hash.toString(16)}`;
  }, Buffer.from(png).toString('base64'));
}

/// Presses Space until the title names `mode` (an automatic run that waits
/// for a key after each mode).
export async function stepToMode(t, mode) {
  for (let i = 0; i < 40; ++i) {
    const title = await t.page.textContent('#title');
    // "vtu — autotest 4/33 — 03h 720x400 — ...": the mode, then its size.
    if (new RegExp(` \u2014 (mode )?${mode} `).test(title) && title.includes('waiting for a key')) return;
    const frames = await t.page.evaluate(() => window.vtuPage.frames);
    await t.page.keyboard.press('Space');
    await t.page.waitForFunction((n) => window.vtuPage.frames > n || window.vtuPage.status !== undefined, frames,
                                 { timeout: 10000 });
    await t.page.waitForFunction(() => document.getElementById('title').textContent.includes('waiting for a key') ||
                                       window.vtuPage.status !== undefined, null, { timeout: 10000 });
  }
  fail(`the run never showed mode ${mode}: ${await t.page.textContent('#title')}`);
}

/// Presses Space until the run ends; its exit status.
export async function spaceToEnd(t) {
  for (let i = 0; i < 60 && (await t.page.evaluate(() => window.vtuPage.status)) === undefined; ++i) {
    await t.page.keyboard.press('Space');
    await t.page.waitForTimeout(100);
  }
  return waitForEnd(t);
}
