// The web page's figures in Debian's headless chromium: ready time, and each named
// scenario's run time in the page (the worker's own clock around the run), each scenario
// opened in a fresh page RUNS times (the page's first run each time): median, min and max.
// Each page is a first visit, in a browser of its own (no cache, no compiled code kept);
// --return-visits opens them all in one browser, which keeps what the server lets it.
// --native DGSIM runs that dgsim on the same scenario after each page, the browser closed (its
// wall time, process start to exit), and prints the ratio of the medians: the two interleaved
// share the machine's load of the moment.
// Usage: scripts/web.sh --port 8090 &
//        node bench/web_bench.mjs [--runs N] [--return-visits] [--native build/release/bin/dgsim]
//             http://127.0.0.1:8090 NAME...
// (run from test/web's node_modules: NODE_PATH=test/web/node_modules)
import {createRequire} from 'node:module';
import {spawnSync} from 'node:child_process';
import {fileURLToPath} from 'node:url';
import path from 'node:path';
const require = createRequire(import.meta.url);
const puppeteer = require(process.env.NODE_PATH + '/puppeteer-core');

const args = process.argv.slice(2);
let runs = 1;
let returnVisits = false;
let dgsim = '';
for (;;) {
    if (args[0] === '--runs') {
        runs = Number(args[1]);
        args.splice(0, 2);
    } else if (args[0] === '--native') {
        dgsim = args[1];
        args.splice(0, 2);
    } else if (args[0] === '--return-visits') {
        returnVisits = true;
        args.shift();
    } else {
        break;
    }
}
const [base, ...names] = args;
const scenarios = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'test', 'scenarios');
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fig = (xs) => `${median(xs)} ms (${Math.min(...xs)} to ${Math.max(...xs)})`;
const asRoot = process.getuid && process.getuid() === 0;
const launch = () => puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
                                       headless: true, args: asRoot ? ['--no-sandbox'] : []});

// A scenario NAME.fail is to fail, any other to pass.
const expected = (name) => name.endsWith('.fail') ? 'failed' : 'passed';

// The native dgsim's wall time on the scenario, in ms.
function nativeRun(name) {
    const t0 = process.hrtime.bigint();
    const r = spawnSync(dgsim, ['--script', path.join(scenarios, name + '.dgs')], {stdio: 'ignore'});
    const ms = Math.round(Number(process.hrtime.bigint() - t0) / 1e6);
    if ((r.status === 0 ? 'passed' : 'failed') !== expected(name)) console.log(`${name}: native exit ${r.status}`);
    return ms;
}

async function pageRun(browser, name) {
    const page = await browser.newPage();
    await page.goto(`${base}/index.html?script=${name}&report=0`); // no report: the run alone
    await page.waitForFunction(() => ['passed', 'failed'].includes(
        document.getElementById('verdict').textContent), {timeout: 120000});
    const r = await page.evaluate(() => ({ready: Number(document.body.dataset.readyMs),
        load: Number(document.body.dataset.loadMs),
        ms: Number(document.body.dataset.scriptMs),
        verdict: document.getElementById('verdict').textContent}));
    await page.close();
    if (r.verdict !== expected(name)) console.log(`${name}: ${r.verdict} in the page`);
    return r;
}

let browser = returnVisits ? await launch() : null;
try {
    for (const name of names) {
        const ready = [], load = [], ms = [], native = [];
        for (let i = 0; i < runs; i++) {
            if (!returnVisits) browser = await launch();
            const r = await pageRun(browser, name);
            if (!returnVisits) {
                await browser.close(); // nothing of it runs beside the native run
                browser = null;
            }
            ready.push(r.ready);
            load.push(r.load);
            ms.push(r.ms);
            if (dgsim) native.push(nativeRun(name));
            if (runs === 1) {
                console.log(`${name}: ready ${r.ready} ms (${r.load} ms after navigation), run ${r.ms} ms` +
                            (dgsim ? `, native ${native[0]} ms` : ''));
            }
        }
        if (runs > 1) {
            const against = dgsim ? `; native ${fig(native)}, ${(median(ms) / median(native)).toFixed(2)}×` : '';
            console.log(`${name}, ${runs} pages: run ${fig(ms)}${against}; ready ${fig(ready)}, ` +
                        `${fig(load)} after navigation`);
        }
    }
} finally {
    if (browser) await browser.close();
}
