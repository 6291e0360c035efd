// The page's controller: the simulated device runs here, off the page's thread. It steps the
// device in real-time slices, sends each frame and the screen's texts, and runs scripts.
'use strict';

importScripts('dgweb.js');

const kSliceMs = 20; // as the window's slice
let dg = null;
let live = false;
let lastTexts = '';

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
    frame();
    setTimeout(tick, Math.max(0, kSliceMs - (performance.now() - t0)));
}

function scenarios() {
    return dg.FS.readdir('/dg/test/scenarios').filter(n => n.endsWith('.dgs')).sort();
}

function runScript(m) {
    let text = m.text;
    const dir = '/dg/test/scenarios';
    if (m.name) text = dg.FS.readFile(dir + '/' + m.name + '.dgs', {encoding: 'utf8'});
    if (m.golden) text += '\nexpect-screen ../goldens/' + m.golden + '.png\n';
    const t0 = performance.now();
    const out = JSON.parse(dg.UTF8ToString(dg.ccall('dg_run_script', 'number',
        ['string', 'string', 'string'], [text, dir, (m.name || 'pasted') + '.dgs'])));
    out.ms = performance.now() - t0;
    out.type = 'script';
    send(out);
}

onmessage = (e) => {
    const m = e.data;
    if (m.type === 'start') {
        const t0 = performance.now();
        DgWeb({mainScriptUrlOrBlob: 'dgweb.js', print: s => send({type: 'log', text: s}),
               printErr: s => send({type: 'log', text: s})}).then((mod) => {
            dg = mod;
            dg._dg_start(m.zoom);
            send({type: 'ready', ms: performance.now() - t0, scenarios: scenarios(),
                  layout: JSON.parse(dg.UTF8ToString(dg._dg_layout()))});
            live = true;
            tick();
        });
        return;
    }
    if (!dg) return;
    switch (m.type) {
    case 'key': dg._dg_pc_key(m.key, m.shift ? 1 : 0, m.ctrl ? 1 : 0); break;
    case 'typed': dg._dg_typed(m.code); break;
    case 'mouse': dg._dg_mouse(m.what, m.button, m.ctrl ? 1 : 0, m.x, m.y); break;
    case 'command': dg.ccall('dg_command', null, ['string'], [m.line]); break;
    case 'script': runScript(m); break;
    }
};
