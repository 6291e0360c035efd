// The page's controller: the simulated device runs here, off the page's thread. It steps the
// device in real-time slices, sends each frame and the screen's texts, and runs scripts.
'use strict';

importScripts('dgweb.js', 'cable.js');

const kSliceMs = 20; // as the window's slice
const kStateDir = '/state'; // the device's kept state, kept in the browser's IndexedDB
const kSaveEveryMs = 5000;
let dg = null;
let live = false;
let lastTexts = '';
let cable = null; // the cable to a device in another tab (web/cable.js), when joined
let lastFrameMs = -Infinity;

function send(m, transfer) {
    postMessage(m, transfer || []);
}

function frame() {
    const w = dg._dg_frame_width(), h = dg._dg_frame_height();
    const p = dg._dg_frame();
    const rgba = new Uint8ClampedArray(dg.HEAPU8.slice(p, p + w * h * 4).buffer);
    const texts = dg.UTF8ToString(dg._dg_texts());
    const m = {type: 'frame', width: w, height: h, rgba: rgba,
               status: dg.UTF8ToString(dg._dg_status())};
    if (texts !== lastTexts) m.texts = JSON.parse(texts);
    lastTexts = texts;
    send(m, [rgba.buffer]);
}

function tick() {
    if (!live) return;
    const t0 = performance.now();
    dg._dg_step();
    if (cable) cable.pump();
    // On the cable the slices are short; the page still gets a frame per window's slice.
    if (!cable || t0 - lastFrameMs >= kSliceMs) {
        frame();
        lastFrameMs = t0;
    }
    if (dg._dg_hung()) return restart('the program hung');
    if (cable && dg._dg_cable_joining()) return setTimeout(tick, 2); // its own thread waits
    if (cable) return cableSoon(tick);
    setTimeout(tick, Math.max(0, kSliceMs - (performance.now() - t0)));
}

// A hung program's thread cannot be stopped: the live device stops, its kept state goes into
// IndexedDB, and the page ends this worker and starts another on that state.
function restart(why) {
    live = false;
    save(() => send({type: 'restart', why: why}));
}

// Saves the kept state into the folder and the folder into IndexedDB.
function save(then) {
    const e = dg.UTF8ToString(dg._dg_save());
    if (e) send({type: 'log', text: 'the state was not saved: ' + e});
    dg.FS.syncfs(false, (err) => {
        if (err) send({type: 'log', text: 'the browser did not keep the state: ' + err});
        if (then) then();
    });
}

// The state folder's files, path by path (for one downloadable file).
function stateFiles(dir = kStateDir, out = {}) {
    for (const name of dg.FS.readdir(dir)) {
        if (name === '.' || name === '..') continue;
        const path = dir + '/' + name;
        if (dg.FS.isDir(dg.FS.stat(path).mode)) stateFiles(path, out);
        else out[path.slice(kStateDir.length + 1)] = dg.FS.readFile(path);
    }
    return out;
}

function removeTree(dir) {
    for (const name of dg.FS.readdir(dir)) {
        if (name === '.' || name === '..') continue;
        const path = dir + '/' + name;
        if (dg.FS.isDir(dg.FS.stat(path).mode)) {
            removeTree(path);
            dg.FS.rmdir(path);
        } else {
            dg.FS.unlink(path);
        }
    }
}

// Replaces the kept state with an uploaded one and starts the device on it.
function restore(files, zoom) {
    removeTree(kStateDir);
    for (const [rel, bytes] of Object.entries(files)) {
        if (rel.split('/').some((p) => p === '' || p === '.' || p === '..')) continue;
        let dir = kStateDir;
        for (const part of rel.split('/').slice(0, -1)) {
            dir += '/' + part;
            if (!dg.FS.analyzePath(dir).exists) dg.FS.mkdir(dir);
        }
        dg.FS.writeFile(kStateDir + '/' + rel, bytes);
    }
    dg.ccall('dg_start', null, ['number', 'string'], [zoom, kStateDir]);
    dg.FS.syncfs(false, () => send({type: 'log', text: 'the uploaded state is the device\'s now'}));
}

function scenarios() {
    return dg.FS.readdir('/dg/test/scenarios').filter(n => n.endsWith('.dgs')).sort();
}

// A run on a device of its own before the page is ready (sim/web/warm-up.dgs): the browser
// compiles the program's, the script runner's and a reset's code in it, and optimizes what is
// hot, so that a scenario run later pays for neither.
function warmUp() {
    const text = dg.FS.readFile('/dg/warm-up.dgs', {encoding: 'utf8'});
    const out = JSON.parse(dg.UTF8ToString(dg.ccall('dg_run_script', 'number',
        ['string', 'string', 'string', 'number'], [text, '/dg/test/scenarios', 'warm-up.dgs', 1])));
    dg._dg_end_run();
    if (out.code !== 0) send({type: 'log', text: 'the warm-up run failed: ' + out.log});
}

function runScript(m) {
    let text = m.text;
    const dir = '/dg/test/scenarios';
    if (m.name) text = dg.FS.readFile(dir + '/' + m.name + '.dgs', {encoding: 'utf8'});
    if (m.golden) text += '\nexpect-screen ../goldens/' + m.golden + '.png\n';
    const t0 = performance.now();
    const out = JSON.parse(dg.UTF8ToString(dg.ccall('dg_run_script', 'number',
        ['string', 'string', 'string', 'number'],
        [text, dir, (m.name || 'pasted') + '.dgs', m.report ? 1 : 0])));
    out.ms = performance.now() - t0;
    out.type = 'script';
    out.report = out.report || (m.report ? 'coming' : '');
    send(out);
    if (out.hung) return restart('the script\'s program hung');
    // The report after the verdict: it takes longer than most runs (a PNG per screen). The
    // run's device is ended after the verdict too.
    if (m.report)
        send({type: 'report', html: dg.UTF8ToString(dg._dg_report())});
    else
        dg._dg_end_run();
}

onmessage = (e) => {
    const m = e.data;
    if (m.type === 'start') {
        const t0 = performance.now();
        DgWeb({mainScriptUrlOrBlob: 'dgweb.js', print: s => send({type: 'log', text: s}),
               printErr: s => send({type: 'log', text: s})}).then((mod) => {
            dg = mod;
            dg.FS.mkdir(kStateDir);
            dg.FS.mount(dg.IDBFS, {}, kStateDir);
            dg.FS.syncfs(true, (err) => {
                if (err) send({type: 'log', text: 'the browser keeps no state: ' + err});
                // The live device's program thread first: the warm-up's thread worker is then
                // the one free for scripts, and its code is warm when the first script runs.
                if (m.cable) {
                    cable = new Cable(dg, m.cable.replace(/^[a-z]*:/, ''), m.tab);
                    dg.ccall('dg_start_on_cable', null, ['number', 'string', 'string'],
                             [m.zoom, kStateDir, m.cable]);
                } else {
                    dg.ccall('dg_start', null, ['number', 'string'], [m.zoom, kStateDir]);
                }
                warmUp();
                send({type: 'ready', ms: performance.now() - t0, scenarios: scenarios(),
                      layout: JSON.parse(dg.UTF8ToString(dg._dg_layout()))});
                live = true;
                tick();
                setInterval(() => save(), kSaveEveryMs);
            });
        });
        return;
    }
    if (!dg || !live) return;
    switch (m.type) {
    case 'key': dg._dg_pc_key(m.key, m.shift ? 1 : 0, m.ctrl ? 1 : 0); break;
    case 'typed': dg._dg_typed(m.code); break;
    case 'mouse': {
        dg._dg_mouse(m.what, m.button, m.ctrl ? 1 : 0, m.x, m.y);
        const ask = dg.UTF8ToString(dg._dg_fault_ask());
        if (ask) send(Object.assign({type: 'fault'}, JSON.parse(ask)));
        break;
    }
    case 'command': dg.ccall('dg_command', null, ['string'], [m.line]); break;
    case 'script': runScript(m); break;
    case 'save': save(() => send({type: 'state', files: stateFiles()})); break;
    case 'restore': restore(m.files, m.zoom); break;
    }
};
