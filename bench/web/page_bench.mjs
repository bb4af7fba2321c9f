// The page's budgets, measured in headless Chromium (make web-bench):
//   size of the page gzipped                       at most 1 MB
//   first frame after the page began to load       at most 300 ms (median)
//   a key press to its new frame                   at most 17 ms (median)
//   CPU while the program waits (a key, a hold)    0 (the main thread idle)
// Figures, not checks: nothing here fails a build.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import * as b from '../../tests/web/browser.mjs';

const median = (xs) => [...xs].sort((x, y) => x - y)[Math.floor(xs.length / 2)];
const ms = (x) => x.toFixed(1) + ' ms';

let total = 0;
for (const name of readdirSync(b.webDir)) {
  const size = gzipSync(readFileSync(join(b.webDir, name)), { level: 9 }).length;
  total += size;
  console.log(`  ${name.padEnd(14)} ${(size / 1024).toFixed(0).padStart(5)} KB gzipped`);
}
console.log(`page, gzipped: ${(total / 1024).toFixed(0)} KB (budget 1024 KB)`);

const t = await b.start();
const firsts = [];
for (let i = 0; i < 7; ++i) {
  await b.open(t);
  firsts.push(await t.page.evaluate(() => window.vtuPage.firstFrameMs));
}
console.log(`first frame after load: median ${ms(median(firsts))} of ${firsts.map((x) => x.toFixed(0)).join(' ')} (budget 300 ms)`);

await b.waitForText(t, 'MONITOR TYPE');
await t.page.keyboard.press('Enter');
await b.waitForText(t, '(640x480)');
const lags = [];
for (let i = 0; i < 40; ++i) {
  const frames = await t.page.evaluate(() => window.vtuPage.frames);
  await t.page.keyboard.press(i % 2 === 0 ? 'ArrowDown' : 'ArrowUp');
  await t.page.waitForFunction((n) => window.vtuPage.frames > n, frames);
  lags.push(await t.page.evaluate(() => window.vtuPage.drawnAt - window.vtuPage.keyAt));
  await t.page.waitForTimeout(30);
}
console.log(`key to new frame: median ${ms(median(lags))}, slowest ${ms(Math.max(...lags))} (budget 17 ms)`);

// The main thread's busy time while the program waits: for a key (the
// menu), then on the clock (an automatic run holding each screen 5 s).
const cdp = await t.context.newCDPSession(t.page);
await cdp.send('Performance.enable');
async function busy(seconds) {
  const metric = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const before = await metric();
  await t.page.waitForTimeout(seconds * 1000);
  return ((await metric()) - before) / seconds;
}
await t.page.waitForTimeout(500);
console.log(`CPU while waiting for a key: ${(100 * (await busy(4))).toFixed(2)}% of one core (budget 0)`);
await b.open(t, 'M5 autotest 5');
await b.waitForTitle(t, 'autotest 1/33');
await t.page.waitForTimeout(2500);  // past the timing notice
console.log(`CPU during a 5 s hold on the clock: ${(100 * (await busy(2))).toFixed(2)}% of one core (budget 0)`);
await t.close();
