// The cable to a device in another tab of this browser: the worker's side of the page's
// sockets. It carries what the program sends on a connection to the other tab over a
// BroadcastChannel named after the cable, and hands in what the other tab's worker sent.
// Only pages of this origin share a BroadcastChannel.
//
// Messages, each with `from` (the sending tab's id):
//   hello                      a tab joined: whoever listens says so
//   listening  on              the sender listens at the cable's name (or no longer)
//   connect    to, key         the sender connects to the listener of tab `to`
//   data       to, key, bytes  bytes on the connection `key`
//   closed     to, key         the sender closed it (or refused the connect)
//   gone                       the sender's tab closed (page.js says so)
// A connection's key is the connecting tab's id and its connection's id there.
'use strict';

const kCablePiece = 16384;

class Cable {
    constructor(dg, name, me) {
        this.dg = dg;
        this.me = me;
        this.channel = new BroadcastChannel('dgsim-cable:' + name);
        this.channel.onmessage = (e) => this.heard(e.data);
        this.listener = '';        // the tab that listens at the cable's name
        this.listening = false;    // whether this tab does
        this.byId = new Map();     // this tab's connection id -> {key, tab}
        this.byKey = new Map();    // key -> this tab's connection id
        this.post({t: 'hello'});
    }

    post(m) {
        m.from = this.me;
        this.channel.postMessage(m);
    }

    remember(id, key, tab) {
        this.byId.set(id, {key: key, tab: tab});
        this.byKey.set(key, id);
    }

    forget(id) {
        const c = this.byId.get(id);
        if (c) this.byKey.delete(c.key);
        this.byId.delete(id);
    }

    // A message of another tab's worker (or page) on the cable.
    heard(m) {
        if (m.from === this.me || (m.to && m.to !== this.me)) return;
        const id = this.byKey.get(m.key);
        switch (m.t) {
        case 'hello':
            if (this.listening) this.post({t: 'listening', on: true});
            break;
        case 'listening':
            if (m.on) this.listener = m.from;
            else if (m.from === this.listener) this.listener = '';
            this.dg._dg_cable_remote_listener(this.listener ? 1 : 0);
            break;
        case 'connect': {
            const mine = this.dg._dg_cable_accept();
            if (mine < 0) this.post({t: 'closed', to: m.from, key: m.key});
            else this.remember(mine, m.key, m.from);
            break;
        }
        case 'data':
            if (id !== undefined && m.bytes instanceof Uint8Array) this.deliver(id, m.bytes);
            break;
        case 'closed':
            if (id !== undefined) {
                this.dg._dg_cable_hang_up(id);
                this.forget(id);
            }
            break;
        case 'gone':
            for (const [mine, c] of this.byId) {
                if (c.tab !== m.from) continue;
                this.dg._dg_cable_hang_up(mine);
                this.forget(mine);
            }
            if (m.from === this.listener) {
                this.listener = '';
                this.dg._dg_cable_remote_listener(0);
            }
            break;
        }
    }

    // Bytes for the connection id, in pieces: a call's bytes are copied onto the module's
    // stack, and whatever another page sends must not overrun it.
    deliver(id, bytes) {
        for (let at = 0; at < bytes.length; at += kCablePiece) {
            const piece = bytes.subarray(at, at + kCablePiece);
            this.dg.ccall('dg_cable_deliver', null, ['number', 'array', 'number'],
                          [id, piece, piece.length]);
        }
    }

    // What the program did on its connections to the other tab since the last look.
    pump() {
        const out = JSON.parse(this.dg.UTF8ToString(this.dg._dg_cable_take()));
        if (out.listening !== this.listening) {
            this.listening = out.listening;
            this.post({t: 'listening', on: out.listening});
        }
        for (const e of out.events) {
            if (e.connect) {
                const key = this.me + ':' + e.id;
                this.remember(e.id, key, this.listener);
                this.post({t: 'connect', to: this.listener, key: key});
                continue;
            }
            const c = this.byId.get(e.id);
            if (!c) continue;
            if (e.data) this.post({t: 'data', to: c.tab, key: c.key, bytes: Uint8Array.from(e.data)});
            if (e.closed) {
                this.post({t: 'closed', to: c.tab, key: c.key});
                this.forget(e.id);
            }
        }
    }
}

// Runs f as soon as the worker is free, without a timer's lower bound: on the cable the
// units wait for each other's clock every millisecond.
const cableSoon = (() => {
    const ch = new MessageChannel();
    let next = null;
    ch.port1.onmessage = () => next();
    return (f) => {
        next = f;
        ch.port2.postMessage(0);
    };
})();
