// The page: shows the worker's frames at integer zoom, passes keys and the mouse to it as
// dgsim's window takes them, mirrors the screen's texts and runs scripts.
'use strict';

const kZoom = 2;
// window::PcKey, in its order.
const kPcKeys = ['Other', 'Escape', 'Enter', 'Backspace', 'Delete', 'ArrowLeft', 'ArrowUp',
                 'ArrowRight', 'ArrowDown', 'Home', 'Tab', 'F1', 'F2', 'F3', 'F4', 'F5', 'F6',
                 'F7', 'F8', 'F9', 'F10', 'F11', 'F12'];
const kPcKeyQ = 23;

const $ = (id) => document.getElementById(id);
const canvas = $('screen');
const ctx = canvas.getContext('2d');
const params = new URLSearchParams(location.search);
let worker = null;
let lastFrame = null;
let restarted = ''; // why the worker was started again, until it is ready

// ?cable=host:NAME or ?cable=device:NAME: the device on the cable NAME to a device in another
// tab of this browser (web/cable.js), plugged in by its host or its device port.
const cable = /^(host|device):[A-Za-z0-9._-]{1,64}$/.test(params.get('cable') || '')
    ? params.get('cable') : '';
const tabId = Math.random().toString(36).slice(2) + Date.now().toString(36);
if (params.get('cable') && !cable) {
    $('answers').textContent = 'cable: expected host:NAME or device:NAME (letters, digits, ' +
        '. _ -), got ' + params.get('cable') + '; the cable is unplugged\n';
}
if (cable) {
    // The other tab's cable counts as pulled at once, not after its silence limit.
    window.addEventListener('pagehide', () => {
        new BroadcastChannel('dgsim-cable:' + cable.replace(/^[a-z]*:/, ''))
            .postMessage({t: 'gone', from: tabId});
    });
}

function showTexts(texts) {
    const ul = $('texts');
    ul.replaceChildren(...texts.map((t) => {
        const li = document.createElement('li');
        li.textContent = t.text;
        li.dataset.x = t.x;
        li.dataset.y = t.y;
        if (t.inverted) li.className = 'inverted';
        return li;
    }));
}

function showFrame(m) {
    if (canvas.width !== m.width || canvas.height !== m.height) {
        canvas.width = m.width;
        canvas.height = m.height;
    }
    ctx.putImageData(new ImageData(m.rgba, m.width, m.height), 0, 0);
    lastFrame = m;
    $('status').textContent = m.status;
    if (m.texts) showTexts(m.texts);
}

// The LCD as the device shows it, one pixel per LCD pixel (F12's picture).
function lcdShot() {
    const l = window.dgLayout.lcd;
    const shot = document.createElement('canvas');
    shot.width = l.width;
    shot.height = l.height;
    const c = shot.getContext('2d');
    c.imageSmoothingEnabled = false;
    c.drawImage(canvas, l.x, l.y, l.width * l.zoom, l.height * l.zoom, 0, 0, l.width, l.height);
    return shot;
}
window.dgLcdShot = lcdShot; // for tests

// F12 as in the window: the screen downloaded as a PNG.
function screenshot() {
    const a = document.createElement('a');
    a.href = lcdShot().toDataURL('image/png');
    a.download = 'dgsim-screen.png';
    a.click();
}

// The kept state as one file: {"dgsim-state": 1, "files": {path: base64}}.
function downloadState(files) {
    const out = {'dgsim-state': 1, files: {}};
    for (const [path, bytes] of Object.entries(files)) {
        out.files[path] = btoa(Array.from(bytes, (b) => String.fromCharCode(b)).join(''));
    }
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([JSON.stringify(out)], {type: 'application/json'}));
    a.download = 'dgsim-state.json';
    a.click();
}

async function uploadState(file) {
    const j = JSON.parse(await file.text());
    if (j['dgsim-state'] !== 1 || typeof j.files !== 'object') {
        $('answers').textContent = file.name + ' is not a saved dgsim state';
        return;
    }
    const files = {};
    for (const [path, b64] of Object.entries(j.files)) {
        files[path] = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    }
    worker.postMessage({type: 'restore', files: files, zoom: kZoom});
}

// A click on the panel's fault lines: which fault, and its value (as `set KEY VALUE`).
function askFault(m) {
    const keys = $('fault-key');
    keys.replaceChildren(...m.keys.map((k) => {
        const o = document.createElement('option');
        o.textContent = k;
        return o;
    }));
    if (m.key) keys.value = m.key;
    $('fault-value').value = m.value;
    $('fault').hidden = false;
    $('fault-value').focus();
}

function runScript(m) {
    delete document.body.dataset.reported;
    $('verdict').textContent = 'running';
    $('log').textContent = '';
    worker.postMessage(Object.assign({type: 'script'}, m));
}

function onWorkerMessage(e) {
    const m = e.data;
    if (m.type === 'frame') showFrame(m);
    if (m.type === 'log') {
        // The live console's answers and the program's messages, the latest few.
        const out = $('answers');
        out.textContent = (out.textContent + m.text + '\n').split('\n').slice(-8).join('\n');
    }
    if (m.type === 'ready') {
        const again = restarted ? restarted + ': the device was started again on its kept state, ' : '';
        $('state').textContent = again + 'ready in ' + Math.round(m.ms) + ' ms';
        window.dgLayout = m.layout; // where the LCD and the key strip lie (for tests)
        document.body.dataset.readyMs = m.ms.toFixed(0); // the module's start in the worker
        const chosen = $('scenario').value;
        $('scenario').replaceChildren(...m.scenarios.map((n) => {
            const o = document.createElement('option');
            o.textContent = n.replace(/\.dgs$/, '');
            return o;
        }));
        if (restarted) {
            $('scenario').value = chosen;
            restarted = '';
            return;
        }
        document.body.dataset.loadMs = performance.now().toFixed(0); // since the page was asked for
        if (params.get('script')) {
            $('scenario').value = params.get('script');
            runScript({name: params.get('script'), golden: params.get('golden'),
                       report: params.get('report') !== '0'});
        }
    }
    if (m.type === 'report') {
        $('report').srcdoc = m.html;
        document.body.dataset.reported = '1';
    }
    if (m.type === 'restart') restartWorker(m.why);
    if (m.type === 'state') {
        // Saved into the browser by now: a count the page's tests wait on before a reload.
        document.body.dataset.saves = Number(document.body.dataset.saves || 0) + 1;
        downloadState(m.files);
    }
    if (m.type === 'fault') askFault(m);
    if (m.type === 'script') {
        $('verdict').textContent = m.code === 0 ? 'passed' : 'failed';
        $('log').textContent = m.log;
        document.body.dataset.scriptMs = m.ms.toFixed(0);
        // A hung run's report comes with its verdict, any other's just after it.
        $('report').hidden = !m.report;
        $('report').srcdoc = m.report === 'coming' ? '<p>The report is being made…</p>' : m.report;
        if (m.code !== 0 && m.texts.length) {
            $('log').textContent += '\nFinal screen: ' + m.texts.map((t) => t.text).join(' | ');
        }
    }
}

// onCable: the cable the device joins ('' none): only the first device takes it.
function startWorker(onCable) {
    worker = new Worker('worker.js');
    worker.onmessage = onWorkerMessage;
    worker.postMessage({type: 'start', zoom: kZoom, cable: onCable, tab: tabId});
}

// The worker's program thread hung and cannot be stopped: a new worker takes over.
function restartWorker(why) {
    worker.terminate();
    restarted = why;
    document.body.dataset.restarts = Number(document.body.dataset.restarts || 0) + 1;
    delete document.body.dataset.readyMs;
    $('state').textContent = why + ': starting the device again on its kept state…';
    startWorker('');
}
startWorker(cable);

function where(e) {
    const r = canvas.getBoundingClientRect();
    return {x: Math.floor((e.clientX - r.left) * canvas.width / r.width),
            y: Math.floor((e.clientY - r.top) * canvas.height / r.height)};
}

canvas.addEventListener('keydown', (e) => {
    const i = kPcKeys.indexOf(e.key);
    if (e.key === 'F12') {
        screenshot();
    } else if (i > 0) {
        worker.postMessage({type: 'key', key: i, shift: e.shiftKey, ctrl: e.ctrlKey});
    } else if (e.ctrlKey && e.key.toLowerCase() === 'q') {
        worker.postMessage({type: 'key', key: kPcKeyQ, shift: e.shiftKey, ctrl: true});
    } else if (e.key.length === 1 && !e.ctrlKey && !e.altKey && !e.metaKey) {
        worker.postMessage({type: 'typed', code: e.key.codePointAt(0)});
    } else {
        return;
    }
    e.preventDefault();
});
canvas.addEventListener('contextmenu', (e) => e.preventDefault());
// DOM buttons 0 and 2 are the window's left and right (1 and 3).
canvas.addEventListener('mousedown', (e) => {
    canvas.focus();
    const p = where(e);
    worker.postMessage({type: 'mouse', what: 0, button: e.button + 1, ctrl: e.ctrlKey, x: p.x, y: p.y});
    e.preventDefault();
});
window.addEventListener('mousemove', (e) => {
    if (!e.buttons) return;
    const p = where(e);
    worker.postMessage({type: 'mouse', what: 1, button: 0, ctrl: false, x: p.x, y: p.y});
});
window.addEventListener('mouseup', (e) => {
    const p = where(e);
    worker.postMessage({type: 'mouse', what: 2, button: e.button + 1, ctrl: false, x: p.x, y: p.y});
});
$('console').addEventListener('submit', (e) => {
    e.preventDefault();
    worker.postMessage({type: 'command', line: $('line').value});
    $('line').value = '';
});
$('fault').addEventListener('submit', (e) => {
    e.preventDefault();
    worker.postMessage({type: 'command', line: 'set ' + $('fault-key').value + ' ' + $('fault-value').value});
    $('fault').hidden = true;
    canvas.focus();
});
$('save-state').addEventListener('click', () => worker.postMessage({type: 'save'}));
$('load-state').addEventListener('change', (e) => {
    if (e.target.files.length) uploadState(e.target.files[0]);
});
$('run-shipped').addEventListener('click', () => runScript({name: $('scenario').value, report: true}));
$('run-pasted').addEventListener('click', () => runScript({text: $('pasted').value, report: true}));
