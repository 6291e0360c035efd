// The web page's figures in Debian's headless chromium: ready time, and each named
// scenario's run time in the page (the worker's own clock around the run), each scenario
// opened in a fresh page RUNS times (the page's first run each time): median, min and max.
// Each page is a first visit, in a browser of its own (no cache, no compiled code kept);
// --return-visits opens them all in one browser, which keeps what the server lets it.
// Usage: scripts/web.sh --port 8090 &
//        node bench/web_bench.mjs [--runs N] [--return-visits] http://127.0.0.1:8090 NAME...
// (run from test/web's node_modules: NODE_PATH=test/web/node_modules)
import {createRequire} from 'node:module';
const require = createRequire(import.meta.url);
const puppeteer = require(process.env.NODE_PATH + '/puppeteer-core');

const args = process.argv.slice(2);
let runs = 1;
let returnVisits = false;
for (;;) {
    if (args[0] === '--runs') {
        runs = Number(args[1]);
        args.splice(0, 2);
    } else if (args[0] === '--return-visits') {
        returnVisits = true;
        args.shift();
    } else {
        break;
    }
}
const [base, ...names] = args;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const asRoot = process.getuid && process.getuid() === 0;
const launch = () => puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
                                       headless: true, args: asRoot ? ['--no-sandbox'] : []});
let browser = await launch();
try {
    for (const name of names) {
        const ready = [], load = [], ms = [];
        for (let i = 0; i < runs; i++) {
            if (!returnVisits) {
                await browser.close();
                browser = await launch();
            }
            const page = await browser.newPage();
            await page.goto(`${base}/index.html?script=${name}&report=0`); // no report: the run alone
            await page.waitForFunction(() => ['passed', 'failed'].includes(
                document.getElementById('verdict').textContent), {timeout: 120000});
            const r = await page.evaluate(() => ({ready: document.body.dataset.readyMs,
                load: document.body.dataset.loadMs,
                ms: document.body.dataset.scriptMs,
                verdict: document.getElementById('verdict').textContent}));
            if (runs === 1) {
                console.log(`${name}: ready ${r.ready} ms (${r.load} ms after navigation), run ${r.ms} ms, ${r.verdict}`);
            }
            if (r.verdict !== 'passed') console.log(`${name}: ${r.verdict}`);
            ready.push(Number(r.ready));
            load.push(Number(r.load));
            ms.push(Number(r.ms));
            await page.close();
        }
        if (runs > 1) {
            const fig = (xs) => `${median(xs)} ms (${Math.min(...xs)} to ${Math.max(...xs)})`;
            console.log(`${name}, ${runs} pages: run ${fig(ms)}; ready ${fig(ready)}, ${fig(load)} after navigation`);
        }
    }
} finally {
    await browser.close();
}
