// The web page's figures in Debian's headless chromium: ready time, and each named
// scenario's run time in the page (the worker's own clock around the run).
// Usage: scripts/web.sh --port 8090 & node bench/web_bench.mjs http://127.0.0.1:8090 NAME...
// (run from test/web's node_modules: NODE_PATH=test/web/node_modules)
import {createRequire} from 'node:module';
const require = createRequire(import.meta.url);
const puppeteer = require(process.env.NODE_PATH + '/puppeteer-core');

const [base, ...names] = process.argv.slice(2);
const asRoot = process.getuid && process.getuid() === 0;
const browser = await puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
                                        headless: true, args: asRoot ? ['--no-sandbox'] : []});
try {
    for (const name of names) {
        const page = await browser.newPage();
        await page.goto(`${base}/index.html?script=${name}&report=0`); // no report: the run alone
        await page.waitForFunction(() => ['passed', 'failed'].includes(
            document.getElementById('verdict').textContent), {timeout: 120000});
        const r = await page.evaluate(() => ({ready: document.body.dataset.readyMs,
            load: document.body.dataset.loadMs,
            ms: document.body.dataset.scriptMs,
            verdict: document.getElementById('verdict').textContent}));
        console.log(`${name}: ready ${r.ready} ms (${r.load} ms after navigation), run ${r.ms} ms, ${r.verdict}`);
        await page.close();
    }
} finally {
    await browser.close();
}
