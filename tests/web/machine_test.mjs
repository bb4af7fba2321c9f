// The machine between the page and Linux: a machine directory made by the
// native vtu-pc (a VGA monitor on the cable) imported as a tar archive,
// shown by the page as that monitor shows it ("Out of range" for 101h),
// then exported and read back by the native vtu-pc status.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import * as b from './browser.mjs';

const work = b.tempDir();
const made = join(work, 'made');
b.native('vtu-pc', ['--machine=' + made, 'set', 'monitor=VGA']);
const archive = join(work, 'made.tar');
execFileSync('tar', ['-cf', archive, '-C', made, '.']);

const t = await b.start({ width: 1400, height: 1200 });
await b.open(t, 'M7,1,2,2,1 autotest pause');
await Promise.all([t.page.waitForNavigation(), t.page.setInputFiles('#import', archive)]);
await t.page.waitForFunction(() => window.vtuPage && window.vtuPage.frames > 0, null, { timeout: 20000 });
await t.page.focus('#screen');
await b.stepToMode(t, '12h');
b.check(!(await t.page.textContent('#title')).includes('out of range'), 'mode 12h: ' + (await t.page.textContent('#title')));
await b.stepToMode(t, '101h');
const title = await t.page.textContent('#title');
b.check(title.includes('VGA monitor: out of range'), 'mode 101h on the imported VGA monitor: ' + title);
// The "Out of range" box alone on black: a few light pixels in the middle.
const lit = await t.page.evaluate(() => {
  const c = document.getElementById('screen');
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let bright = 0, box = { x0: c.width, y0: c.height, x1: 0, y1: 0 };
  for (let i = 0; i < d.length; i += 4) {
    if (d[i] + d[i + 1] + d[i + 2] === 0) continue;
    bright++;
    const x = (i / 4) % c.width, y = Math.floor(i / 4 / c.width);
    box = { x0: Math.min(box.x0, x), y0: Math.min(box.y0, y), x1: Math.max(box.x1, x), y1: Math.max(box.y1, y) };
  }
  return { bright, box, w: c.width, h: c.height };
});
b.check(lit.bright > 0 && lit.box.x0 > lit.w / 5 && lit.box.x1 < lit.w * 4 / 5 && lit.box.y0 > lit.h / 3 && lit.box.y1 < lit.h * 2 / 3,
        'no "Out of range" box alone in the middle: ' + JSON.stringify(lit));
b.check((await b.spaceToEnd(t)) === 0, 'the run did not end with status 0');

// Exported: the native vtu-pc reads the page's machine.
const [download] = await Promise.all([t.page.waitForEvent('download'), t.page.click('#export')]);
b.check(download.suggestedFilename() === 'vtu-machine.tar', 'the archive is named ' + download.suggestedFilename());
const back = join(work, 'back');
mkdirSync(back);
writeFileSync(join(work, 'back.tar'), readFileSync(await download.path()));
execFileSync('tar', ['-xf', join(work, 'back.tar'), '-C', back]);
const status = b.native('vtu-pc', ['--machine=' + back, 'status']);
b.check(/monitor=VGA/.test(status), 'vtu-pc status of the exported machine:\n' + status);
b.check(/Monitor Type 7 /.test(status), 'the page\u2019s run left no Monitor Type 7:\n' + status);
const json = JSON.parse(b.native('vtu-pc', ['--machine=' + back, 'status', '--json']));
b.check(json && typeof json === 'object', 'vtu-pc status --json of the exported machine is not an object');
const listing = execFileSync('tar', ['-tf', join(work, 'back.tar')], { encoding: 'utf8' }).split('\n').filter(Boolean).sort();
b.check(listing.includes('machine.txt') && listing.includes('c/') && listing.includes('c/AUTOEXEC.BAT') &&
        listing.some((n) => /^vram\.\d+\.bin$/.test(n)), 'the archive holds: ' + listing.join(' '));
b.check(t.errors.length === 0, 'errors on the page: ' + t.errors.join('; '));
await t.close();
console.log('the machine: made natively, shown in the page, read back natively');
