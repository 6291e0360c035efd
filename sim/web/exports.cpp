// The functions the page's worker calls (web/worker.js): one device, its frame as RGBA
// bytes, its texts and status as JSON, and scripts run on devices of their own.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/web/queue_sockets.h"
#include "program/hotkeys.h"
#include "web/controller.h"
#include "web/page_host.h"
#include "window/panel.h"

namespace {

std::unique_ptr<sim::web::Controller> g_device;
std::vector<uint8_t> g_rgba;
std::string g_text;                          // the last string handed out
std::unique_ptr<sim::web::EndedRun> g_ended; // the last run, until the worker ends it
std::string g_kept;                          // the folder the worker keeps in IndexedDB ("" none)

const char *Hand(std::string s) {
    g_text = std::move(s);
    return g_text.c_str();
}

// A device on the kept state in stateDir (the worker keeps it in the browser's IndexedDB),
// copied into the live state folder in memory first; on the cable `cable` ("" none).
void StartDevice(int zoom, const char *stateDir, const std::string &cable) {
    sim::UseProgramHotkeys(); // `row C` in scripts run from the page, as in dgsim
    g_device.reset();
    g_kept = stateDir;
    if (g_kept.empty()) {
        g_device = std::make_unique<sim::web::Controller>(zoom, "", cable);
        return;
    }
    if (std::string e = sim::web::TakeKeptState(g_kept); !e.empty())
        std::cerr << "the kept state was not read: " << e << "\n";
    g_device = std::make_unique<sim::web::Controller>(zoom, sim::web::kLiveState, cable);
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void dg_start(int zoom, const char *stateDir) {
    StartDevice(zoom, stateDir, "");
}

// As dg_start, with the device on the cable to another tab: cable is host:NAME or
// device:NAME (web/cable.js carries the bytes of the cable NAME).
EMSCRIPTEN_KEEPALIVE void dg_start_on_cable(int zoom, const char *stateDir, const char *cable) {
    std::string spec = cable;
    sim::PageSockets().open(spec.substr(spec.find(':') + 1));
    StartDevice(zoom, stateDir, spec);
}

// The cable's side of the worker (web/cable.js). What the program sent to the other tab
// since the last call, and whether this tab listens at the cable's name:
// {"listening": bool, "events": [{"id": N, "connect": true} | {"id": N, "data": [bytes]} |
// {"id": N, "closed": true}]}.
EMSCRIPTEN_KEEPALIVE const char *dg_cable_take() {
    nlohmann::json events = nlohmann::json::array();
    for (const sim::OutgoingEvent &e : sim::PageSockets().takeOutgoing()) {
        if (e.kind == sim::OutgoingEvent::Connect)
            events.push_back({{"id", e.id}, {"connect", true}});
        if (e.kind == sim::OutgoingEvent::Data) events.push_back({{"id", e.id}, {"data", e.bytes}});
        if (e.kind == sim::OutgoingEvent::Closed)
            events.push_back({{"id", e.id}, {"closed", true}});
    }
    nlohmann::json j = {{"listening", sim::PageSockets().listening()}, {"events", events}};
    return Hand(j.dump());
}

// 1 while the device waits for the other tab before its program starts.
EMSCRIPTEN_KEEPALIVE int dg_cable_joining() {
    return g_device->joining() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void dg_cable_remote_listener(int present) {
    sim::PageSockets().setRemoteListener(present != 0);
}

// The other tab connects to this tab's listener: the connection's id, or -1.
EMSCRIPTEN_KEEPALIVE int dg_cable_accept() {
    return sim::PageSockets().acceptRemote();
}

EMSCRIPTEN_KEEPALIVE void dg_cable_deliver(int id, const uint8_t *bytes, int n) {
    if (n > 0) sim::PageSockets().deliver(id, bytes, static_cast<size_t>(n));
}

EMSCRIPTEN_KEEPALIVE void dg_cable_hang_up(int id) {
    sim::PageSockets().hangUp(id);
}

// Saves the kept state, and copies it into the kept folder; the error, or "".
EMSCRIPTEN_KEEPALIVE const char *dg_save() {
    std::string e = g_device->save();
    if (g_kept.empty()) return Hand(e);
    std::string k = sim::web::KeepState(g_kept);
    return Hand(e.empty() ? k : e);
}

EMSCRIPTEN_KEEPALIVE void dg_step() {
    g_device->step();
}

EMSCRIPTEN_KEEPALIVE void dg_pc_key(int key, int shift, int ctrl) {
    g_device->pcKey(key, shift != 0, ctrl != 0);
}

EMSCRIPTEN_KEEPALIVE void dg_typed(int c) {
    g_device->typed(static_cast<char32_t>(c));
}

EMSCRIPTEN_KEEPALIVE void dg_mouse(int what, int button, int ctrl, int x, int y) {
    if (what == 0) g_device->mouseDown(button, ctrl != 0, x, y);
    if (what == 1) g_device->mouseMove(x, y);
    if (what == 2) g_device->mouseUp(button, x, y);
}

// What the page is to ask after a click on a fault line (JSON), or "".
EMSCRIPTEN_KEEPALIVE const char *dg_fault_ask() {
    return Hand(g_device->takeFaultAsk());
}

EMSCRIPTEN_KEEPALIVE void dg_command(const char *line) {
    g_device->command(line);
}

// The frame as RGBA bytes (width and height from dg_frame_width/height).
EMSCRIPTEN_KEEPALIVE const uint8_t *dg_frame() {
    const sim::window::Canvas &c = g_device->frame();
    g_rgba.resize(c.px.size() * 4);
    for (size_t i = 0; i < c.px.size(); ++i) {
        uint32_t p = c.px[i];
        g_rgba[i * 4] = static_cast<uint8_t>(p >> 16);
        g_rgba[i * 4 + 1] = static_cast<uint8_t>(p >> 8);
        g_rgba[i * 4 + 2] = static_cast<uint8_t>(p);
        g_rgba[i * 4 + 3] = 0xFF;
    }
    return g_rgba.data();
}

EMSCRIPTEN_KEEPALIVE int dg_frame_width() {
    return g_device->frame().width;
}

EMSCRIPTEN_KEEPALIVE int dg_frame_height() {
    return g_device->frame().height;
}

EMSCRIPTEN_KEEPALIVE const char *dg_texts() {
    return Hand(g_device->textsJson());
}

// Where the LCD and the key strip's buttons and the panel's lines lie in the frame:
// {"lcd": {...}, "buttons": [...], "panel": {...}}.
EMSCRIPTEN_KEEPALIVE const char *dg_layout() {
    const sim::window::Layout &l = g_device->layout();
    nlohmann::json buttons = nlohmann::json::array();
    for (const sim::window::Button &b : l.buttons)
        buttons.push_back(
            {{"label", b.label}, {"x", b.box.x}, {"y", b.box.y}, {"w", b.box.w}, {"h", b.box.h}});
    nlohmann::json j = {{"lcd",
                         {{"x", l.lcd.x},
                          {"y", l.lcd.y},
                          {"zoom", l.lcd.zoom},
                          {"width", l.lcd.width},
                          {"height", l.lcd.height}}},
                        {"buttons", buttons},
                        {"panel",
                         {{"x", l.panel.x},
                          {"w", l.panel.w},
                          {"rowsY", l.panelRowsY},
                          {"lineH", sim::window::kPanelLineH},
                          {"rows", sim::window::PanelRows().size()}}}};
    return Hand(j.dump());
}

EMSCRIPTEN_KEEPALIVE const char *dg_status() {
    return Hand(g_device->status());
}

// 1 when the live device's program hung (no platform call for the hang limit).
EMSCRIPTEN_KEEPALIVE int dg_hung() {
    return g_device->hung() ? 1 : 0;
}

// Runs a script; answers {"code": N, "log": "...", "texts": [...], "report": a hung run's
// report or "", "hung": true when its program thread still runs (the worker is then to be
// ended)}. A run that did not hang is kept until dg_report or dg_end_run ends it.
EMSCRIPTEN_KEEPALIVE const char *dg_run_script(const char *text, const char *dir, const char *name,
                                               int report) {
    g_ended.reset(); // a run the worker did not end
    sim::web::ScriptOutcome o = sim::web::RunScriptText(text, dir, name, report != 0);
    g_ended = std::move(o.ended);
    nlohmann::json j = {{"code", o.code},
                        {"log", o.log},
                        {"texts", nlohmann::json::parse(o.texts.empty() ? "[]" : o.texts)},
                        {"report", o.report},
                        {"hung", o.hung}};
    return Hand(j.dump());
}

// The last run's HTML report (made now, after its verdict was shown), or ""; ends the run.
EMSCRIPTEN_KEEPALIVE const char *dg_report() {
    std::string page = g_ended ? g_ended->page() : "";
    g_ended.reset();
    return Hand(std::move(page));
}

// Ends the last run without a report: its device goes.
EMSCRIPTEN_KEEPALIVE void dg_end_run() {
    g_ended.reset();
}

} // extern "C"

int main() {
    sim::web::UsePageHost(); // before the first device: its temporary folder in memory
    return 0;                // the worker calls the functions above
}
