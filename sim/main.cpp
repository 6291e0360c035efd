// dgsim: runs the diagnostics program on the simulated device, headless with a script,
// headless live, or (where built) in a window.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

#include "core/state_files.h"
#include "device.h"
#include "host/live.h"
#include "host/png.h"
#include "host/profile.h"
#include "script/runner.h"
#include "session.h"
#include "window/record.h"
#ifdef DG_HAVE_WINDOW
#include "window/window.h"
#endif

extern "C" int DgEntry(int argc, char **argv); // the program's entry, as the loader calls it

namespace {

std::atomic<bool> g_stop{false};
volatile std::sig_atomic_t g_signal = 0;
void OnSignal(int sig) {
    g_signal = sig;
    g_stop = true;
}

constexpr double kMaxHangSeconds = 86400; // a day: any longer is no limit at all

struct Options {
    std::string script, profile, state, screenshot, trace;
    std::vector<std::string> sets;
    bool headless = false, fresh = false, listKeys = false;
    double hangSeconds = 10;
    double speed = 1;
    int zoom = 2;
    std::string record;
};

// Messages may quote what was read (a value, a path): control bytes are shown as \xNN.
int Fail(int code, const std::string &msg) {
    std::string shown;
    for (size_t start = 0; start <= msg.size();) {
        size_t nl = std::min(msg.find('\n', start), msg.size());
        shown += sim::Printable(msg.substr(start, nl - start));
        if (nl < msg.size()) shown += '\n';
        start = nl + 1;
    }
    std::cerr << "dgsim: " << shown << "\n";
    return code;
}

// Profile, then the saved state, then --set: the explicit word wins.
int Configure(sim::Device &d, const Options &o) {
    std::map<std::string, std::string> keys;
    if (!o.profile.empty())
        if (std::string e = sim::LoadProfileFile(o.profile, &keys); !e.empty()) return Fail(2, e);
    if (std::string e = sim::ApplySettings(d, keys); !e.empty())
        return Fail(2, "bad profile " + o.profile + ":\n" + e);
    std::string dir = o.state.empty() ? sim::DefaultStateDir() : o.state;
    if (std::string e = sim::CheckStateFolder(dir, sim::StateFiles(d)); !e.empty())
        return Fail(2, "unusable state folder: " + e);
    if (!o.fresh) {
        if (std::string e = sim::LoadState(d, dir); !e.empty())
            return Fail(2, "cannot load the device state: " + e +
                               "\n  (start with --fresh to ignore it)");
    }
    d.stateDir = dir;
    std::map<std::string, std::string> sets;
    for (const std::string &kv : o.sets) {
        size_t eq = kv.find('=');
        if (eq == std::string::npos) return Fail(2, "--set expects KEY=VALUE, got '" + kv + "'");
        sets[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    if (std::string e = sim::ApplySettings(d, sets); !e.empty()) return Fail(2, e);
    if (!o.trace.empty() && !d.setTraceFile(o.trace))
        return Fail(2, "cannot write the trace file " + o.trace + ": " + std::strerror(errno));
    return 0;
}

int Finish(sim::Device &d, const Options &o, int code) {
    if (!o.screenshot.empty())
        if (std::string e = sim::WriteScreenshot(o.screenshot, d.lcd); !e.empty())
            return Fail(code ? code : 1, e);
    if (std::string e = sim::SaveState(d, d.stateDir); !e.empty())
        return Fail(code ? code : 2, "the device state was not saved: " + e);
    return code;
}

// A run without a script: in the window when there is a display, else headless live.
int RunInteractive(sim::Session &session, sim::Device &device, const Options &o) {
    if (!o.headless) {
#ifdef DG_HAVE_WINDOW
        sim::window::Recorder recorder;
        if (!o.record.empty())
            if (std::string e = recorder.open(o.record); !e.empty()) return Fail(2, e);
        std::string why;
        sim::window::Options wo{o.zoom, o.speed, o.record.empty() ? nullptr : &recorder, true};
        if (auto w = sim::window::Window::Open(device, wo, &why)) return w->run(session, g_stop);
        std::cout << "dgsim: no display for the window (" << why << "); running headless"
                  << std::endl;
#else
        (void)device;
        std::cout << "dgsim: no window in this build; running headless" << std::endl;
#endif
    }
    return sim::RunLive(session, g_stop, true, o.speed);
}

} // namespace

int main(int argc, char **argv) {
    Options o;
    CLI::App app{"dgsim - the diagnostics program on a simulated device"};
    app.add_option("--script", o.script, "run headless, driven by this scenario script");
    app.add_flag("--headless", o.headless, "run without a window");
    app.add_option("--profile", o.profile, "device profile (JSON)");
    app.add_option("--set", o.sets, "override one device state key: KEY=VALUE")->take_all();
    app.add_option("--state", o.state, "state folder (default: per-user)");
    app.add_flag("--fresh", o.fresh, "start from the profile alone, ignoring saved state");
    app.add_option("--screenshot", o.screenshot, "save a PNG of the final screen");
    app.add_option("--trace", o.trace, "write the debug-port lines to this file");
    app.add_option("--hang-limit", o.hangSeconds, "seconds without a platform call = hung");
    app.add_option("--speed", o.speed, "times faster than real time (live runs)")
        ->check(CLI::PositiveNumber);
    app.add_option("--zoom", o.zoom, "window: LCD pixels shown N x N (1-8)")
        ->check(CLI::Range(1, 8));
    app.add_option("--record", o.record, "window: write the keys and pen input given as a script");
    app.add_flag("--list-keys", o.listKeys, "list the device state keys and exit");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        return app.exit(e) == 0 ? 0 : 2;
    }

    if (!(o.hangSeconds > 0 && o.hangSeconds <= kMaxHangSeconds))
        return Fail(2, "--hang-limit: expected seconds above 0, at most " +
                           std::to_string(static_cast<int>(kMaxHangSeconds)));

    sim::Device device;
    if (o.listKeys) {
        for (const std::string &k : device.registry.names()) {
            auto v = device.registry.get(k);
            std::cout << k << (v ? " = " + *v : "") << "\n";
        }
        return 0;
    }
    if (int e = Configure(device, o); e != 0) return e;

    std::vector<sim::Command> commands;
    if (!o.script.empty()) {
        std::ifstream in(o.script);
        if (!in) return Fail(2, "cannot open script " + o.script);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string err;
        if (!sim::ParseScript(ss.str(), device.registry, &commands, &err))
            return Fail(2, o.script + ":" + err);
    }

    sim::Session session(device);
    session.hangLimit = std::chrono::milliseconds(static_cast<long long>(o.hangSeconds * 1000));
    session.start([] {
        static char path[] = "C:\\DIAG\\DIAG.EXE";
        char *args[] = {path, nullptr};
        DgEntry(1, args);
    });

    // Ctrl-C and SIGTERM stop the run wherever it is; the state is saved as after any run.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    int code;
    if (!o.script.empty()) {
        session.interrupt = &g_stop;
        code = sim::RunScript(session, commands, o.script, std::cerr);
        if (g_stop) {
            std::cerr << "dgsim: stopped by signal " << g_signal << "\n";
            code = 128 + g_signal;
        }
    } else {
        code = RunInteractive(session, device, o);
    }
    if (session.lastStop() == sim::Stop::Hung) {
        std::cerr.flush();
        Finish(device, o, code);
        std::_Exit(1); // the program thread cannot be stopped
    }
    session.halt();
    return Finish(device, o, code);
}
