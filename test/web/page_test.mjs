// The device's web page in Debian's headless chromium: it loads, a key opens a group, a tap
// marks a row, a fault is set from the panel, the kept state stays over a reload and is
// downloaded and uploaded as one file, the production PC
// stores a serial, ?script=main_menu passes with its final screen equal to the native golden,
// and a script whose program hangs leaves the page usable.
// Usage: node page_test.mjs URL (test/web/page_test.sh serves the page and runs it)
import {existsSync, mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import puppeteer from 'puppeteer-core';

const base = process.argv[2];
const goldens = new URL('../goldens/', import.meta.url);

// The page's screenshot (F12's picture) against a native golden PNG: the number of pixels
// that differ, or -1 when the sizes differ.
async function shotDiffers(page, golden) {
    const png = 'data:image/png;base64,' + readFileSync(new URL(golden, goldens)).toString('base64');
    return page.evaluate(async (png) => {
        const img = new Image();
        img.src = png;
        await img.decode();
        const shot = window.dgLcdShot();
        if (shot.width !== img.width || shot.height !== img.height) return -1;
        const g = document.createElement('canvas');
        g.width = img.width;
        g.height = img.height;
        g.getContext('2d').drawImage(img, 0, 0);
        const a = shot.getContext('2d').getImageData(0, 0, shot.width, shot.height).data;
        const b = g.getContext('2d').getImageData(0, 0, g.width, g.height).data;
        let n = 0;
        for (let i = 0; i < a.length; i += 4)
            if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) n++;
        return n;
    }, png);
}
const asRoot = process.getuid && process.getuid() === 0;
const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || 'chromium',
    headless: true,
    // chromium's sandbox cannot start as root (CI containers); never dropped otherwise.
    args: asRoot ? ['--no-sandbox'] : [],
});
let failed = 0;
function check(what, ok, detail) {
    console.log((ok ? 'ok   ' : 'FAIL ') + what + (ok ? '' : ': ' + detail));
    if (!ok) failed++;
}
async function texts(page) {
    return page.$$eval('#texts li', (lis) => lis.map((li) => li.textContent));
}
// Asks the console line for a state key until the answers show `want` for it.
async function waitState(page, key, want, ms = 15000) {
    const end = Date.now() + ms;
    while (Date.now() < end) {
        await page.type('#line', `get ${key}\n`);
        await new Promise((r) => setTimeout(r, 200));
        const a = await page.$eval('#answers', (e) => e.textContent);
        if (a.includes(`${key} = ${want}`) || a.includes(`${key}=${want}`)) return true;
    }
    return false;
}
async function waitText(page, text, ms = 15000) {
    try {
        await page.waitForFunction((t) => [...document.querySelectorAll('#texts li')]
            .some((li) => li.textContent.includes(t)), {timeout: ms}, text);
        return true;
    } catch {
        return false;
    }
}
try {
    const page = await browser.newPage();
    page.on('pageerror', (e) => check('no page error', false, e.message));
    const t0 = Date.now();
    await page.goto(base + '/index.html');
    await page.waitForFunction(() => document.body.dataset.readyMs !== undefined, {timeout: 30000});
    const ready = await page.$eval('body', (b) => b.dataset.readyMs);
    check('the page loads and the main menu shows', await waitText(page, 'SIM-K51- DIAGNOSTIC'),
          (await texts(page)).join(' | '));
    // The menu is drawn row by row: look again for a while before calling it different.
    let differ = -1;
    for (let i = 0; i < 30 && differ !== 0; i++) {
        differ = await shotDiffers(page, 'main_menu.png');
        if (differ !== 0) await new Promise((r) => setTimeout(r, 100));
    }
    check('the page\'s screenshot is the native golden main_menu.png', differ === 0,
          `${differ} pixels differ`);
    console.log(`ready in ${ready} ms (page load ${Date.now() - t0} ms)`);
    const warmed = await page.$eval('#answers', (a) => a.textContent);
    check('the warm-up run passed', !/warm-up run failed/.test(warmed), warmed);

    // The 2 key opens the M/B group (as in dgsim's window: typed '2').
    await page.focus('#screen');
    await page.keyboard.type('2');
    check('a key opens a group', await waitText(page, '7.LED'), (await texts(page)).join(' | '));
    const other = await shotDiffers(page, 'main_menu.png');
    check('another screen differs from that golden', other !== 0, 'no pixel differs');
    await page.keyboard.press('Escape');
    check('Escape leaves it', await waitText(page, 'SIM-K51- DIAGNOSTIC'), (await texts(page)).join(' | '));

    // The console line takes script commands; answers show under it.
    await page.type('#line', 'key Z\n');
    check('the console line presses a key', await waitText(page, '7.LED'), (await texts(page)).join(' | '));
    await page.type('#line', 'get battery.volts\n');
    let answered = false;
    try {
        await page.waitForFunction(() => /4\.12/.test(document.getElementById('answers').textContent),
                                   {timeout: 10000});
        answered = true;
    } catch { /* reported below */ }
    check('the console answers on the page', answered, await page.$eval('#answers', (a) => a.textContent));
    await page.focus('#screen');
    await page.keyboard.press('Escape');
    await waitText(page, 'SIM-K51- DIAGNOSTIC');

    // A tap on the USB row marks it: the row's text is shown inverted.
    const layout = await page.evaluate(() => {
        const r = document.getElementById('screen').getBoundingClientRect();
        return {left: r.left, top: r.top};
    });
    const o = (await page.evaluate(() => window.dgLayout)).lcd;
    await page.mouse.click(layout.left + o.x + 40 * o.zoom, layout.top + o.y + 210 * o.zoom);
    let marked = false;
    try {
        await page.waitForFunction(() => [...document.querySelectorAll('#texts li')]
            .some((li) => li.textContent.includes('7.USB TEST') && li.className === 'inverted'),
            {timeout: 10000});
        marked = true;
    } catch { /* reported below */ }
    check('a tap marks a row', marked, (await texts(page)).join(' | '));

    // A click on the panel's fault lines asks which fault and its value; the panel then lists
    // it, so a click on its line offers that fault with its value, and 0 clears it.
    const pl = (await page.evaluate(() => window.dgLayout)).panel;
    const faultLine = (n) => page.mouse.click(layout.left + pl.x + 20,
        layout.top + pl.rowsY + (pl.rows + n) * pl.lineH + pl.lineH / 2);
    const asked = async () => {
        try {
            await page.waitForSelector('#fault:not([hidden])', {timeout: 5000});
        } catch {
            return null;
        }
        return page.evaluate(() => ({key: document.getElementById('fault-key').value,
                                     value: document.getElementById('fault-value').value}));
    };
    await faultLine(0);
    check('a click on the fault lines asks for a fault', (await asked()) !== null, 'no form');
    await page.select('#fault-key', 'fault.led_open');
    await page.$eval('#fault-value', (v) => { v.value = '1'; });
    await page.click('#fault button');
    await new Promise((r) => setTimeout(r, 300));
    await faultLine(0);
    let a = await asked();
    check('the panel lists the fault set from it', a && a.key === 'fault.led_open' && a.value === '1',
          JSON.stringify(a));
    await page.$eval('#fault-value', (v) => { v.value = '0'; });
    await page.click('#fault button');
    await new Promise((r) => setTimeout(r, 300));
    await faultLine(0);
    a = await asked();
    check('0 clears it', a && a.key !== 'fault.led_open' && a.value === '1', JSON.stringify(a));
    await page.$eval('#fault', (f) => { f.hidden = true; });

    // The kept state stays in the browser: a date set, saved, and read after a reload.
    await page.type('#line', 'set clock.date 2030-05-06\n');
    await page.click('#save-state');
    // Reload only once the worker says the state is in the browser's database.
    await page.waitForFunction(() => Number(document.body.dataset.saves || 0) >= 1, {timeout: 30000});
    await page.reload();
    await page.waitForFunction(() => document.body.dataset.readyMs !== undefined, {timeout: 30000});
    await page.type('#line', 'get clock.date\n');
    let kept = false;
    try {
        await page.waitForFunction(() => /2030-05-06/.test(document.getElementById('answers').textContent),
                                   {timeout: 10000});
        kept = true;
    } catch { /* reported below */ }
    check('the kept state stays over a reload', kept, await page.$eval('#answers', (a) => a.textContent));

    // The kept state downloaded as one file, the device's date changed, the file uploaded:
    // the device starts again on the state of the file.
    const downloads = mkdtempSync(join(tmpdir(), 'dg-page-'));
    const cdp = await browser.target().createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
    await page.click('#save-state');
    const saved = join(downloads, 'dgsim-state.json');
    for (let i = 0; i < 50 && !existsSync(saved); i++) await new Promise((r) => setTimeout(r, 200));
    let state = null;
    try { state = JSON.parse(readFileSync(saved, 'utf8')); } catch { /* reported below */ }
    check('the kept state downloads as one file', state && state['dgsim-state'] === 1 &&
          Object.keys(state.files).length > 0, state ? Object.keys(state.files).join(' ') : 'none');
    await page.type('#line', 'set clock.date 2031-07-08\n');
    check('the date changed after the download', await waitState(page, 'clock.date', '2031-07-08'),
          await page.$eval('#answers', (a) => a.textContent));
    await (await page.$('#load-state')).uploadFile(saved);
    await page.waitForFunction(() => /uploaded state/.test(document.getElementById('answers').textContent),
                               {timeout: 15000}).catch(() => {});
    await page.$eval('#answers', (a) => { a.textContent = ''; });
    check('the uploaded state is the device\'s', await waitState(page, 'clock.date', '2030-05-06'),
          await page.$eval('#answers', (a) => a.textContent));
    rmSync(downloads, {recursive: true, force: true});

    // The production PC inside the page: with its code set, the F/A group's USB S/N row
    // stores the serial the PC gives and shows the device's answer.
    await page.type('#line', 'set usb.pc.serial SN0001234567\n');
    await page.type('#line', 'key 3\n');
    check('the F/A group opens', await waitText(page, 'F/A TEST'), (await texts(page)).join(' | '));
    await page.type('#line', 'key R\n');
    await page.type('#line', 'key ENTER\n');
    // The success line is on screen only for a moment, which the page's text mirror can miss
    // on a loaded machine: what the device stored and answered is asked of its state.
    check('the PC link stores the serial from the page',
          await waitState(page, 'tad.serial', 'SN0001234567'), await page.$eval('#answers', (a) => a.textContent));
    check('the device answers the PC OK', await waitState(page, 'usb.pc.answer', 'OK'),
          await page.$eval('#answers', (a) => a.textContent));
    check('the row shows the serial', await waitText(page, 'SERIAL NO: SN0001234567'),
          (await texts(page)).join(' | '));

    // A shipped scenario from the page, its final screen against the native golden.
    const s = await browser.newPage();
    s.on('pageerror', (e) => check('no page error', false, e.message));
    await s.goto(base + '/index.html?script=main_menu&golden=main_menu');
    await s.waitForFunction(() => ['passed', 'failed'].includes(
        document.getElementById('verdict').textContent), {timeout: 60000});
    const verdict = await s.$eval('#verdict', (v) => v.textContent);
    check('?script=main_menu passes, final screen as the golden', verdict === 'passed',
          await s.$eval('#log', (l) => l.textContent));
    // The golden comparison bites: the main menu is not the M/B screen.
    const w = await browser.newPage();
    await w.goto(base + '/index.html?script=main_menu&golden=mb_test');
    await w.waitForFunction(() => ['passed', 'failed'].includes(
        document.getElementById('verdict').textContent), {timeout: 60000});
    check('another golden fails', await w.$eval('#verdict', (v) => v.textContent) === 'failed',
          'passed');
    // Menu rows by their labels (`row 2`) need the program's hotkey table in the page too.
    const r = await browser.newPage();
    await r.goto(base + '/index.html?script=first_scenario');
    await r.waitForFunction(() => ['passed', 'failed'].includes(
        document.getElementById('verdict').textContent), {timeout: 60000});
    check('?script=first_scenario (rows by label) passes',
          await r.$eval('#verdict', (v) => v.textContent) === 'passed',
          await r.$eval('#log', (l) => l.textContent));
    // Chosen and run from the script pane: a scenario whose C: is a folder named from its own.
    await r.select('#scenario', 'memory_test_list_bad_file');
    await r.click('#run-shipped');
    await r.waitForFunction(() => ['passed', 'failed'].includes(
        document.getElementById('verdict').textContent), {timeout: 60000});
    check('a shipped scenario run from the pane finds the folder it names',
          await r.$eval('#verdict', (v) => v.textContent) === 'passed',
          await r.$eval('#log', (l) => l.textContent));
    // The report follows the verdict.
    await s.waitForFunction(() => document.body.dataset.reported === '1', {timeout: 30000}).catch(() => {});
    const report = await s.$eval('#report', (r) => r.srcdoc);
    check('the run\'s report shows inline', report.includes('main_menu') && report.includes('data:image/png'),
          report.slice(0, 200));
    console.log(`main_menu in the page: ${await s.$eval('body', (b) => b.dataset.scriptMs)} ms`);

    // A pasted script whose program hangs ends with the watchdog's verdict; its thread cannot
    // be stopped, so the page starts its worker again, and the next run and the keys work.
    const h = await browser.newPage();
    h.on('pageerror', (e) => check('no page error', false, e.message));
    await h.goto(base + '/index.html');
    await h.waitForFunction(() => document.body.dataset.readyMs !== undefined, {timeout: 30000});
    await h.$eval('#pasted', (p) => {
        p.value = 'hang-limit 1\nexpect-text "DIAGNOSTIC"\nset fault.hang 1\nkey P\n' +
                  'expect-text "DIAGNOSTIC"\n';
    });
    await h.click('#run-pasted');
    const ran = async (page) => page.waitForFunction(() => ['passed', 'failed'].includes(
        document.getElementById('verdict').textContent), {timeout: 30000}).then(() => true, () => false);
    check('a hung script ends', await ran(h), 'no verdict');
    check('with the watchdog\'s verdict', /failed: the program hung: no platform call for 1 s/
        .test(await h.$eval('#log', (l) => l.textContent)), await h.$eval('#log', (l) => l.textContent));
    let again = false;
    try {
        await h.waitForFunction(() => document.body.dataset.restarts === '1' &&
            document.body.dataset.readyMs !== undefined, {timeout: 30000});
        again = true;
    } catch { /* reported below */ }
    check('the page starts its device again and says so', again &&
          /hung: the device was started again/.test(await h.$eval('#state', (t) => t.textContent)),
          await h.$eval('#state', (t) => t.textContent));
    await h.select('#scenario', 'main_menu');
    await h.$eval('#verdict', (v) => { v.textContent = ''; });
    await h.click('#run-shipped');
    check('the next run passes', await ran(h) &&
          await h.$eval('#verdict', (v) => v.textContent) === 'passed', await h.$eval('#log', (l) => l.textContent));
    await h.focus('#screen');
    await h.keyboard.type('2');
    check('the live device takes keys again', await waitText(h, '7.LED'), (await texts(h)).join(' | '));

    // The live device's program hung (10 s without a platform call, as in dgsim): the same.
    await h.type('#line', 'set fault.hang 1\n');
    await h.type('#line', 'key ESC\n');
    let live = false;
    try {
        await h.waitForFunction(() => document.body.dataset.restarts === '2' &&
            document.body.dataset.readyMs !== undefined, {timeout: 40000});
        live = /the program hung: the device was started again/.test(await h.$eval('#state', (t) => t.textContent));
    } catch { /* reported below */ }
    check('a hung live program: the page starts its device again', live,
          await h.$eval('#state', (t) => t.textContent));
    await h.focus('#screen');
    await h.keyboard.type('2');
    check('and it takes keys', await waitText(h, '7.LED'), (await texts(h)).join(' | '));
} finally {
    await browser.close();
}
process.exit(failed ? 1 : 0);
