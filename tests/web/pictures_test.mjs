// The canvas against the native vtu's pictures of the same screens (a text
// mode, 12h, 13h and 112h): exact where the scale is whole, blended only on
// seams; the timing notice over a new mode; Ctrl+F5 and the snapshots as
// PNG files whose pixels are the native ones; the report page opened.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import * as b from './browser.mjs';

const command = 'M5 autotest pause';
const work = b.tempDir();
b.native('vtu', ['--machine=' + join(work, 'machine'), '--snapshots=' + join(work, 'shots'), '--keys=' + 'SPACE '.repeat(40), ...command.split(' ')], { cwd: work });
const nativePicture = (name) => readFileSync(join(work, 'shots', name));

const t = await b.start({ width: 1400, height: 1200 });
await b.open(t, '--snapshots=shots ' + command);
const screens = [['03h', '0004-mode-03h.png'], ['12h', '0014-mode-12h.png'], ['13h', '0015-mode-13h.png'],
                 ['112h', '0028-mode-112h.png']];
for (const [mode, file] of screens) {
  await b.stepToMode(t, mode);
  const png = nativePicture(file);
  // First the timing notice over the picture, then the picture alone.
  const noticed = await b.compareCanvas(t, png);
  b.check(noticed.bad > 0, `mode ${mode}: no timing notice over the new mode`);
  await t.page.waitForTimeout(2300);
  const r = await b.compareCanvas(t, png);
  b.check(r.canvas[0] >= 1280, `mode ${mode}: the canvas is only ${r.canvas}`);
  b.check(r.bad === 0, `mode ${mode}: ${r.bad} canvas pixels are not the picture's; first ${JSON.stringify(r.first)}`);
  const wholeX = r.canvas[0] % r.width === 0, wholeY = r.canvas[1] % r.height === 0;
  if (wholeX && wholeY) b.check(r.blended === 0, `mode ${mode}: whole factors, but ${r.blended} pixels are blended`);
  else b.check(r.exact > 0 && r.blended > 0, `mode ${mode}: ${r.exact} sharp and ${r.blended} blended pixels`);
  console.log(`mode ${mode}: ${r.width}x${r.height} on ${r.canvas.join('x')}: ${r.exact} exact, ${r.blended} on seams`);
  if (mode === '12h') {
    // Ctrl+F5: the screen as a PNG download with the native picture's pixels.
    const [download] = await Promise.all([t.page.waitForEvent('download'), t.page.keyboard.press('Control+F5')]);
    b.check(/^screenshot-0001-mode-12h\.png$/.test(download.suggestedFilename()), 'the screenshot is named ' + download.suggestedFilename());
    const shot = readFileSync(await download.path());
    b.check((await b.decodedPixels(t, shot)) === (await b.decodedPixels(t, png)), 'the screenshot\u2019s pixels are not the native picture\u2019s');
    await b.waitForTitle(t, 'screenshot screenshot-0001-mode-12h.png');
  }
}
// The rest of the run; then every snapshot the page wrote against the native one.
b.check((await b.spaceToEnd(t)) === 0, 'the run did not end with status 0');
const names = await t.page.$$eval('#end a.snapshot', (links) => links.map((a) => a.download));
const pngs = names.filter((n) => /^\d{4}-mode-.*\.png$/.test(n));
b.check(pngs.length === 33, `the page offers ${pngs.length} pictures, not 33`);
for (const name of pngs) {
  const bytes = await t.page.evaluate((n) => Array.from(window.Module.FS.readFile('/home/web_user/shots/' + n)), name);
  b.check((await b.decodedPixels(t, Buffer.from(bytes))) === (await b.decodedPixels(t, nativePicture(name))), `${name}: not the native picture`);
}
for (const name of names.filter((n) => n.endsWith('.txt'))) {
  const text = await t.page.evaluate((n) => window.Module.FS.readFile('/home/web_user/shots/' + n, { encoding: 'utf8' }), name);
  b.check(text === nativePicture(name).toString('utf8'), `${name}: not the native text`);
}
// The report page opens in a tab of its own, its pictures shown.
const [report] = await Promise.all([t.context.waitForEvent('page'), t.page.click('#report')]);
await report.waitForLoadState();
const shown = await report.$$eval('img', (images) => images.filter((i) => i.complete && i.naturalWidth > 0).length);
b.check(shown === 33, `the report page shows ${shown} pictures, not 33`);
b.check(t.errors.length === 0, 'errors on the page: ' + t.errors.join('; '));
await t.close();
console.log('the page: canvas, screenshot, snapshots and report as the native ones');
