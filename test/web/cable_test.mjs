// Two devices in two tabs of one headless chromium, joined by the cable (?cable=host:NAME,
// ?cable=device:NAME): "1.FIR to FIR Test" runs on both as between two dgsim on their
// socket, and closing the host's tab pulls the device's cable. A tab whose peer never comes
// runs with the cable unplugged, and a page without a cable still has no sockets.
// Usage: node cable_test.mjs URL (test/web/page_test.sh serves the page and runs it)
import puppeteer from 'puppeteer-core';

const base = process.argv[2];
const asRoot = process.getuid && process.getuid() === 0;
const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || 'chromium',
    headless: true,
    // chromium's sandbox cannot start as root (CI containers); never dropped otherwise.
    // Tabs in the background keep their timers at full speed, as a person's two windows do.
    args: [...(asRoot ? ['--no-sandbox'] : []), '--disable-background-timer-throttling',
           '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows'],
});
let failed = 0;
function check(what, ok, detail) {
    console.log((ok ? 'ok   ' : 'FAIL ') + what + (ok ? '' : ': ' + detail));
    if (!ok) failed++;
}
const texts = async (page) => (await page.$$eval('#texts li', (lis) => lis.map((l) => l.textContent))).join(' | ');
const answers = (page) => page.$eval('#answers', (a) => a.textContent);
const status = (page) => page.$eval('#status', (s) => s.textContent);

// A condition looked at on every change of the page (a tab in the background draws no
// animation frames, so those cannot pace the looks).
async function until(page, fn, arg, ms) {
    return page.waitForFunction(fn, {timeout: ms, polling: 'mutation'}, arg).then(() => true, () => false);
}
const waitText = (page, text, ms = 60000) => until(page, (t) => [...document.querySelectorAll('#texts li')]
    .some((li) => li.textContent.includes(t)), text, ms);
const waitAll = (page, all, ms = 60000) => until(page, (want) => {
    const shown = [...document.querySelectorAll('#texts li')].map((li) => li.textContent);
    return want.every((t) => shown.some((s) => s.trim() === t));
}, all, ms);
const waitStatus = (page, re, ms) => until(page, (r) => new RegExp(r).test(
    document.getElementById('status').textContent), re.source, ms);
// The console line's answer to `get KEY` (the answers keep the latest lines).
async function state(page, key) {
    await page.$eval('#answers', (a) => { a.textContent = ''; });
    await page.type('#line', `get ${key}\n`);
    const seen = await until(page, (k) => new RegExp(`${k} ?= ?\\S+`).test(
        document.getElementById('answers').textContent), key.replace(/\./g, '\\.'), 10000);
    if (!seen) return '';
    const all = [...(await answers(page)).matchAll(new RegExp(`${key.replace(/\./g, '\\.')} ?= ?(\\S+)`, 'g'))];
    return all.length ? all[all.length - 1][1] : '';
}
async function open(url) {
    const page = await browser.newPage();
    page.on('pageerror', (e) => check('no page error', false, e.message));
    await page.goto(base + '/index.html' + url);
    await page.waitForFunction(() => document.body.dataset.readyMs !== undefined, {timeout: 60000, polling: 'mutation'});
    return page;
}
async function keys(page, ...names) {
    for (const k of names) await page.type('#line', `key ${k}\n`);
}

const t0 = Date.now();
try {
    // The device's tab first: it hears of the host's listener when that tab comes.
    const device = await open('?cable=device:bench');
    const host = await open('?cable=host:bench');
    const joined = /usb cable: joined the other tab/;
    check('the host\'s tab joins the cable', await waitStatus(host, joined, 30000), await status(host));
    check('the device\'s tab joins the cable', await waitStatus(device, joined, 30000), await status(device));
    check('both devices show the main menu', await waitText(host, 'SIM-K51- DIAGNOSTIC') &&
          await waitText(device, 'SIM-K51- DIAGNOSTIC'), await texts(host) + ' || ' + await texts(device));

    // "1.FIR to FIR Test" on both, as test/cable/fir_host.dgs and fir_device.dgs run it.
    for (const page of [device, host]) {
        await waitAll(page, ['SIM-K51- DIAGNOSTIC', '7.USB TEST']);
        await keys(page, 'Q');
        check('the USB tests open', await waitText(page, '1.FIR to FIR Test'), await texts(page));
        await keys(page, 'Y', 'ENTER');
    }
    check('the host finds it is the host', await waitText(host, 'This is a host.'), await texts(host));
    check('the device finds it is the device', await waitText(device, 'This is a device.'), await texts(device));
    check('the host reads the other unit\'s identification', await waitText(host, 'Vendor:0x1209', 120000) &&
          await waitText(host, 'Interface:0xff'), await texts(host));
    check('the host receives the device\'s answer', await waitText(host, 'Host Receive len:0x1c,  buffer:', 120000) &&
          await waitText(host, 'Device data transfer test!!!'), await texts(host));
    check('the device receives the host\'s text and answers',
          await waitText(device, 'Device Receive len:0x18,  buffer:', 120000) &&
          await waitText(device, 'Usb data transfer test!!'), await texts(device));
    check('the host\'s state: sent and received', await state(host, 'usb.host_sent') === '1' &&
          await state(host, 'usb.host_received') === '1', await answers(host));
    check('the device\'s state: sent', await state(device, 'usb.device_sent') === '1', await answers(device));
    console.log(`the test's exchange took ${Date.now() - t0} ms since the tabs were asked for`);
    await keys(host, '1');
    await keys(device, '1');
    // The closing line shows only for a moment; the group's pass mark stays.
    check('the host closes its side with the pass mark', await waitAll(host, ['USB TEST', 'OK']) &&
          await state(host, 'usb.host_callback') === '0', await texts(host) + ' / ' + await answers(host));
    check('the device closes its side with the pass mark', await waitAll(device, ['USB TEST', 'OK']) &&
          await state(device, 'usb.device_enabled') === '0', await texts(device) + ' / ' + await answers(device));

    // The host's tab closes: the device's cable is pulled.
    check('the cable is connected', await state(device, 'usb.cable_peer') === 'connected', await answers(device));
    await host.close({runBeforeUnload: false});
    let gone = false;
    for (const end = Date.now() + 30000; !gone && Date.now() < end;)
        gone = await state(device, 'usb.cable_peer') === 'gone';
    check('closing the host\'s tab pulls the device\'s cable', gone, await answers(device));

    // Nobody on the other end: the device says so after the cable's join time.
    const lone = await open('?cable=device:nobody');
    check('a tab whose peer never comes runs unplugged', await waitStatus(lone, /the cable is unplugged/, 40000),
          await status(lone));
    check('its device runs', await waitText(lone, 'SIM-K51- DIAGNOSTIC'), await texts(lone));
    check('its cable has no peer', await state(lone, 'usb.cable_peer') !== 'connected', await answers(lone));

    // A page without a cable: no sockets, as before.
    const plain = await open('');
    await plain.type('#line', 'set usb.pc /tmp/pc.sock\n');
    check('a page without a cable has no sockets', await until(plain, () => /no sockets/.test(
        document.getElementById('answers').textContent), null, 10000), await answers(plain));
} finally {
    await browser.close();
}
process.exit(failed ? 1 : 0);
