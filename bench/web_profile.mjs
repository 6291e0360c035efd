// Chromium's CPU profile of the page's workers (the controller's and the thread workers) over
// one scenario run (started from the page once it is ready, no report): each worker's busy
// time and the functions that take it (self and inclusive, within the run's window), and each
// worker's samples (time, stack) as NAME.K.json in OUTDIR.
// Usage: node bench/web_profile.mjs http://127.0.0.1:8090 NAME OUTDIR
// (NODE_PATH=test/web/node_modules; a build linked with --profiling-funcs names the functions)
import {createRequire} from 'node:module';
import {writeFileSync} from 'node:fs';
const require = createRequire(import.meta.url);
const puppeteer = require(process.env.NODE_PATH + '/puppeteer-core');

const [base, name, outDir] = process.argv.slice(2);
const asRoot = process.getuid && process.getuid() === 0;
const browser = await puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
                                        headless: true, args: asRoot ? ['--no-sandbox'] : []});
const sessions = [];
// Each sample's time and stack (innermost first).
function samples(p) {
    const byId = new Map(p.nodes.map((n) => [n.id, n]));
    const parent = new Map();
    for (const n of p.nodes) for (const c of n.children || []) parent.set(c, n.id);
    let t = p.startTime;
    return p.samples.map((id, i) => {
        t += p.timeDeltas[i];
        const stack = [];
        for (let x = id; byId.has(x); x = parent.get(x)) stack.push(byId.get(x).callFrame.functionName);
        return {t, stack};
    });
}
// Self and inclusive time per function (ms) of the samples within [from, to] (µs).
function summary(ss, from, to) {
    const self = new Map(), incl = new Map();
    const add = (m, f, dt) => m.set(f, (m.get(f) || 0) + dt);
    const w = ss.filter((s) => s.t >= from && s.t <= to);
    w.forEach((s, i) => {
        const dt = i + 1 < w.length ? (w[i + 1].t - s.t) / 1000 : 0;
        add(self, s.stack[0] || '(anonymous)', dt);
        for (const f of new Set(s.stack)) add(incl, f || '(anonymous)', dt);
    });
    const top = (m) => [...m].sort((x, y) => y[1] - x[1]).slice(0, 25);
    return {self: top(self), incl: top(incl)};
}
try {
    const page = await browser.newPage();
    await page.goto(`${base}/index.html`);
    await page.waitForFunction(() => document.body.dataset.readyMs, {timeout: 120000});
    for (const w of page.workers()) {
        const s = w.client;
        await s.send('Profiler.enable');
        await s.send('Profiler.setSamplingInterval', {interval: 50});
        await s.send('Profiler.start');
        sessions.push({url: w.url(), s});
    }
    await page.evaluate((n) => runScript({name: n, report: false}), name);
    await page.waitForFunction(() => ['passed', 'failed'].includes(
        document.getElementById('verdict').textContent), {timeout: 120000});
    const ms = await page.evaluate(() => document.body.dataset.scriptMs);
    console.log(`${name}: run ${ms} ms`);
    const profiles = [];
    for (const {url, s} of sessions) profiles.push({url, ss: samples((await s.send('Profiler.stop')).profile)});
    profiles.forEach(({ss}, k) => writeFileSync(`${outDir}/${name}.${k}.json`, JSON.stringify(ss)));
    // The run's window: the controller's samples inside the run.
    const ctl = profiles.find((p) => p.url.endsWith('/worker.js')).ss
        .filter((s) => s.stack.includes('dg_run_script')).map((s) => s.t);
    const from = Math.min(...ctl), to = Math.max(...ctl);
    console.log(`the run's window in the profile: ${((to - from) / 1000).toFixed(1)} ms`);
    profiles.forEach(({url, ss}, k) => {
        const {self, incl} = summary(ss, from, to);
        console.log(`worker ${k} (${url.split('/').pop()}), self:`);
        for (const [f, t] of self) if (t >= 0.2) console.log(`  ${t.toFixed(2)} ms  ${f.slice(0, 100)}`);
        console.log('  inclusive:');
        for (const [f, t] of incl) if (t >= 0.2) console.log(`  ${t.toFixed(2)} ms  ${f.slice(0, 100)}`);
    });
} finally {
    await browser.close();
}
