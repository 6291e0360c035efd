// dgsim: runs the diagnostics program on the simulated device, headless with a script,
// headless live, or (where built) in a window.
#include <CLI/CLI.hpp>

#include <atomic>
#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

#include "device.h"
#include "host/live.h"
#include "host/png.h"
#include "host/profile.h"
#include "host/usb_cable.h"
#include "script/runner.h"
#include "session.h"
#include "window/record.h"
#ifdef DG_HAVE_WINDOW
#include "window/window.h"
#endif

extern "C" int DgEntry(int argc, char **argv); // the program's entry, as the loader calls it

namespace {

std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop = true; }

struct Options {
    std::string script, profile, state, screenshot, trace;
    std::vector<std::string> sets;
    bool headless = false, fresh = false, listKeys = false;
    double hangSeconds = 10;
    double speed = 1;
    int zoom = 2;
    std::string record;
};

int Fail(int code, const std::string &msg) {
    std::cerr << "dgsim: " << msg << "\n";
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
    if (!o.trace.empty()) d.setTraceFile(o.trace);
    return 0;
}

int Finish(sim::Device &d, const Options &o, int code) {
    if (!o.screenshot.empty())
        if (std::string e = sim::WriteScreenshot(o.screenshot, d.lcd); !e.empty())
            return Fail(code ? code : 1, e);
    if (std::string e = sim::SaveState(d, d.stateDir); !e.empty())
        std::cerr << "dgsim: warning: " << e << "\n";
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

    // The cable is joined before the program starts, so both units start at virtual time 0.
    std::string cableError;
    std::unique_ptr<sim::UsbCable> cable = sim::UsbCable::Join(device, &cableError);
    if (!cable && !cableError.empty())
        std::cerr << "dgsim: usb cable: " << cableError << "; the cable is unplugged" << std::endl;

    sim::Session session(device);
    session.hangLimit = std::chrono::milliseconds(static_cast<long long>(o.hangSeconds * 1000));
    session.start([] {
        static char path[] = "C:\\DIAG\\DIAG.EXE";
        char *args[] = {path, nullptr};
        DgEntry(1, args);
    });

    int code;
    if (!o.script.empty()) {
        code = sim::RunScript(session, commands, o.script, std::cerr);
    } else {
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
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
