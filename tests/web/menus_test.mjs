// The page as a visitor meets it: the menus walked with real key presses, a
// Monitor Type chosen, the AUTOEXEC.BAT question answered; after a reload
// the machine is the one left, down to drive C:, and the keys the browser
// would take (Tab, Backspace, F5) stay with the program.
import * as b from './browser.mjs';

const t = await b.start();
await b.open(t);
await b.waitForText(t, 'MONITOR TYPE');
await b.waitForTitle(t, 'waiting for a key');
b.check((await t.page.textContent('#title')).startsWith('vtu \u2014 mode 03h 720x400'), 'the title line: ' + (await t.page.textContent('#title')));
b.check((await b.highlighted(t)) === 'MONITOR TYPE', 'MONITOR TYPE is not highlighted: ' + (await b.highlighted(t)));

// F5, Tab and Backspace reach the program (no reload, no focus change).
for (const key of ['F5', 'Tab', 'Backspace']) await t.page.keyboard.press(key);
b.check(await t.page.evaluate(() => document.activeElement.id === 'screen'), 'the screen lost the focus to Tab');

await t.page.keyboard.press('Enter');
await b.waitForText(t, '(640x480)');
let lit = await b.highlighted(t);
for (let i = 0; i < 10 && !lit.startsWith('Extended VESA'); ++i) {
  await t.page.keyboard.press('ArrowDown');
  for (let tries = 0; tries < 60 && (await b.highlighted(t)) === lit; ++tries) await t.page.waitForTimeout(50);
  lit = await b.highlighted(t);
}
b.check(lit.startsWith('Extended VESA'), 'the list did not reach Extended VESA: ' + lit);
await t.page.keyboard.press('Enter');
await b.waitForText(t, 'MODE TEST');
await t.page.keyboard.press('Escape');
await b.waitForText(t, 'Do you want to modify AUTOEXEC.BAT ? (y/n)');
await t.page.keyboard.press('y');
b.check((await b.waitForEnd(t)) === 0, 'vtu did not end with status 0');
const autoexec = () => t.page.evaluate(() => window.Module.FS.readFile('/vtu/machine/c/AUTOEXEC.BAT', { encoding: 'utf8' }));
const line = (await autoexec()).split('\r\n')[0];
b.check(/^C:\\VTU\\VTU\.EXE M\d/.test(line), 'AUTOEXEC.BAT begins: ' + line);

// Reloaded: the same machine, and the program there has the type chosen.
await t.page.reload();
await t.page.waitForFunction(() => window.vtuPage && window.vtuPage.frames > 0, null, { timeout: 20000 });
await t.page.focus('#screen');
b.check((await autoexec()).split('\r\n')[0] === line, 'after the reload AUTOEXEC.BAT begins: ' + (await autoexec()).split('\r\n')[0]);
await b.waitForText(t, 'MONITOR TYPE');
await t.page.keyboard.press('Enter');
await b.waitForText(t, '(640x480)');
b.check((await b.highlighted(t)).startsWith('Extended VESA'), 'after the reload the list highlights: ' + (await b.highlighted(t)));

// A second tab finds the machine in use and runs nothing.
const second = await t.context.newPage();
await second.goto(t.url);
await second.waitForFunction(() => document.getElementById('title').textContent.includes('in use in another tab'), null, { timeout: 10000 });
b.check((await second.evaluate(() => window.vtuPage.frames)) === 0, 'the second tab ran vtu on the machine in use');
await second.close();

// A new machine forgets it all.
t.page.once('dialog', (d) => d.accept());
await Promise.all([t.page.waitForNavigation(), t.page.click('#new-machine')]);
await t.page.waitForFunction(() => window.vtuPage && window.vtuPage.frames > 0, null, { timeout: 20000 });
b.check(!(await autoexec()).startsWith('C:\\VTU'), 'the new machine kept the old AUTOEXEC.BAT');
// The command line's field: edited and run, it is the page's address.
await t.page.fill('#args', '/?');
await Promise.all([t.page.waitForNavigation(), t.page.click('#command button[type=submit]')]);
b.check(new URL(t.page.url()).searchParams.get('args') === '/?', 'the address after Run: ' + t.page.url());
b.check((await b.waitForEnd(t)) === 0, 'vtu /? did not end with status 0');
b.check((await t.page.textContent('#output')).includes('Usage: VTU [options'), 'the program\u2019s text is not on the page: ' + (await t.page.textContent('#output')));
// A key script that runs out ends the run as it does natively.
const script = '--keys=ESC M5 autotest pause';
const work = b.tempDir();
let nativeStatus = 0;
try {
  b.native('vtu', ['--machine=' + work + '/machine', ...script.split(' ')], { cwd: work });
} catch (e) {
  nativeStatus = e.status;
}
await t.page.goto(t.url + '?args=' + encodeURIComponent(script).replace(/%20/g, '+'));
b.check(nativeStatus !== 0 && (await b.waitForEnd(t)) === nativeStatus,
        `a used-up key script: the page ends with ${await t.page.evaluate(() => window.vtuPage.status)}, natively ${nativeStatus}`);
b.check(t.errors.length === 0, 'errors on the page: ' + t.errors.join('; '));
await t.close();
console.log('the page: menus, Monitor Type, AUTOEXEC.BAT, reload and a new machine as expected');
