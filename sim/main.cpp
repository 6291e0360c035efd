// dgsim: runs the diagnostics program on the simulated device, headless with a script,
// headless live, or (where built) in a window.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

#include "core/state_files.h"
#include "device.h"
#ifdef DG_HAVE_ELF
#include "elf/elf_module.h"
#endif
#include "faults.h"
#include "host/live.h"
#include "host/png.h"
#include "host/profile.h"
#include "host/suite.h"
#include "host/usb_cable.h"
#include "modules.h"
#ifdef DG_HAVE_JUNIT
#include "script/junit.h"
#endif
#include "program/hotkeys.h"
#include "run_setup.h"
#include "script/commands.h"
#include "script/report.h"
#include "script/runner.h"
#include "script/script_file.h"
#include "script/suggest.h"
#include "session.h"
#include "window/record.h"
#ifdef DG_HAVE_WINDOW
#include "window/window_module.h"
#endif

namespace {

namespace fs = std::filesystem;

std::atomic<bool> g_stop{false};
volatile std::sig_atomic_t g_signal = 0;
void OnSignal(int sig) {
    g_signal = sig;
    g_stop = true;
}

constexpr double kMaxHangSeconds = 3600;
constexpr double kMinSpeed = 0.01, kMaxSpeed = 10000;

const char *kExitStatuses = R"(Exit status:
  0  the script passed (every expectation held), or a live run was stopped
  1  an expectation failed, or the program ended
  2  bad options, a bad script, profile or state folder (nothing was run)
  3  the program hung: no platform call for --hang-limit seconds
  130, 143  a scripted run stopped by SIGINT or SIGTERM (the state is saved))";

struct Options {
    std::vector<std::string> scripts; // --script, in the order given
    std::string scriptsDir, filter;
    int jobs = 1;
    std::string script; // the one script of a run that is no suite
    std::string profile, state, screenshot, trace, junit, report, elf;
    std::vector<std::string> sets;
    bool headless = false, fresh = false, listKeys = false, listFaults = false, faultTable = false;
    bool updateGoldens = false, listCommands = false;
    double hangSeconds = 10;
    bool hangGiven = false;
    double speed = 1;
    int zoom = 2;
    std::string record;
};

// What a script brings along: its commands and the setup lines at its top.
struct Script {
    std::vector<sim::Command> commands;
    sim::ScriptSetup setup;
    std::string dir; // the script's folder: its relative paths start there
};

// The last message Fail printed: a run refused before it started still writes it into the
// JUnit file and the report.
std::string g_failure;

// Messages may quote what was read (a value, a path): control bytes are shown as \xNN.
int Fail(int code, const std::string &msg) {
    g_failure = msg;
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

// A script is read only from a readable regular file (a folder or a FIFO is refused), with
// the files it includes.
int ReadScriptFile(const std::string &path, Script *s, std::string *err) {
    if (!sim::LoadScriptFile(path, &s->commands, err)) return 2;
    s->dir = fs::path(path).parent_path().string();
    sim::Device plain;
    sim::AnchorScriptPaths(&s->commands, plain.registry, s->dir);
    s->setup = sim::TakeSetup(s->commands);
    // The setup lines are checked before they act (key names, read-only keys).
    std::vector<sim::Command> setup(s->commands.begin(),
                                    s->commands.begin() + static_cast<long>(s->setup.count));
    if (!sim::CheckScript(setup, plain.registry, err)) return 2;
    return 0;
}

// The run's setup in the documented order (sim/run_setup.h). A script run keeps no state
// unless --state names a folder.
int Configure(sim::Device &d, const Options &o, const Script *script) {
    sim::RunSetup s = script ? sim::SetupOfScript(script->setup) : sim::RunSetup{};
    s.profile = o.profile;
    s.keepsState = !script || !o.state.empty();
    s.stateDir = o.state.empty() ? sim::DefaultStateDir() : o.state;
    s.fresh = o.fresh;
    for (const std::string &kv : o.sets) {
        size_t eq = kv.find('=');
        if (eq == std::string::npos) return Fail(2, "--set expects KEY=VALUE, got '" + kv + "'");
        s.sets.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
    }
    static int stateLock = -1; // held for the run
    if (std::string e = sim::ConfigureRun(d, s, &stateLock); !e.empty()) return Fail(2, e);
    if (!o.trace.empty() && !d.setTraceFile(o.trace))
        return Fail(2, "cannot write the trace file " + o.trace + ": " + std::strerror(errno));
    return 0;
}

int Finish(sim::Device &d, const Options &o, int code) {
    if (!o.screenshot.empty())
        if (std::string e = sim::WriteScreenshot(o.screenshot, d.lcd); !e.empty())
            return Fail(code ? code : 1, e);
    if (!d.stateDir.empty())
        if (std::string e = sim::SaveState(d, d.stateDir); !e.empty())
            return Fail(code ? code : 2, e);
    return code;
}

// A run without a script: in the window when there is a display, else headless live.
int RunInteractive(sim::Session &session, sim::Device &device, const Options &o) {
    if (!o.headless) {
#ifdef DG_HAVE_WINDOW
        sim::window::Recorder recorder;
        if (!o.record.empty())
            if (std::string e = recorder.open(o.record); !e.empty()) return Fail(2, e);
        sim::window::OpenError error;
        sim::window::Options wo{o.zoom, o.speed, o.record.empty() ? nullptr : &recorder, true};
        if (auto status = sim::window::RunWindowModule(device, wo, &error, session, g_stop))
            return *status;
        // A display that is named but unusable is a fault of its own: a silent headless run
        // would hide it from whoever expects the window.
        if (error.displayNamed)
            return Fail(2,
                        "cannot open the window: " + error.why + " (--headless runs without it)");
        std::cout << "dgsim: no display for the window (" << error.why << "); running headless"
                  << std::endl;
#else
        (void)device;
        std::cout << "dgsim: no window in this build; running headless" << std::endl;
#endif
    }
    return sim::RunLive(session, g_stop, true, o.speed);
}

// The JUnit file and the report of a script's run (also of one refused before it started).
void WriteResults(const Options &o, const sim::RunRecord &record, const sim::Device *device) {
    std::string name = fs::path(o.script).filename().string();
    if (!o.junit.empty()) {
#ifdef DG_HAVE_JUNIT
        if (std::string e = sim::WriteJunit(o.junit, name, record); !e.empty())
            std::cerr << "dgsim: " << e << "\n";
#else
        std::cerr << "dgsim: this build has no JUnit output (built without tinyxml2)\n";
#endif
    }
    if (!o.report.empty()) {
        std::string e = sim::WriteHtmlReport(o.report, name, record, device);
        if (e.empty())
            std::cerr << "dgsim: report: " << (fs::path(o.report) / "index.html").string() << "\n";
        else
            std::cerr << "dgsim: " << e << "\n";
    }
}

// A script refused before it ran: one failing case with where and why.
int Refused(const Options &o, int code) {
    sim::RunRecord record;
    record.result = sim::kScriptBad;
    sim::StepRecord st;
    st.outcome = sim::StepRecord::Outcome::Bad;
    st.where = g_failure.substr(0, g_failure.find(": "));
    st.text = "(the script was not run)";
    st.message = g_failure;
    record.steps.push_back(st);
    WriteResults(o, record, nullptr);
    return code;
}

// Bad options: a run asked for a JUnit file or a report still gets them, with the error.
int RefusedOptions(int argc, char **argv, const std::string &why) {
    Options o;
    for (int i = 1; i + 1 < argc; ++i) {
        std::string a = argv[i];
        if (a == "--junit") o.junit = argv[i + 1];
        if (a == "--report") o.report = argv[i + 1];
        if (a == "--script" && o.script.empty()) o.script = argv[i + 1];
    }
    if (o.junit.empty() && o.report.empty()) return 2;
    if (o.script.empty()) o.script = "dgsim";
    g_failure = "bad options: " + why;
    return Refused(o, 2);
}

int RunScriptFile(sim::Session &session, const Script &script, const Options &o) {
    sim::RunOptions ro;
    ro.baseDir = script.dir;
    ro.setupApplied = true;
    ro.updateGoldens = o.updateGoldens;
    ro.keepScreens = !o.report.empty();
    if (!o.report.empty()) ro.diffDir = o.report;
    sim::RunRecord record;
    int code = sim::RunScript(session, script.commands, o.script, std::cerr, ro, &record);
    record.instructions = session.device().cpu.instructions;
    if (code == sim::kScriptPassed) std::cout << sim::Summary(o.script, record) << std::endl;
    WriteResults(o, record, &session.device());
    return code;
}

std::string CheckHangLimit(const std::string &v) {
    double s;
    if (!sim::ParseDouble(v, &s) || !std::isfinite(s) || s <= 0 || s > kMaxHangSeconds)
        return "seconds more than 0 and at most 3600 expected, got '" + v + "'";
    return {};
}

std::string CheckSpeed(const std::string &v) {
    double s;
    if (!sim::ParseDouble(v, &s) || !std::isfinite(s) || s < kMinSpeed || s > kMaxSpeed)
        return "a factor 0.01..10000 expected, got '" + v + "'";
    return {};
}

void AddOptions(CLI::App &app, Options &o) {
    app.add_option("--script", o.scripts,
                   "run headless, driven by this scenario script (repeated: a suite)");
    app.add_option("--scripts", o.scriptsDir, "run every NAME.dgs of this folder as a suite");
    app.add_option("-j,--jobs", o.jobs, "suites: run N scripts at once")->check(CLI::Range(1, 256));
    app.add_option("--filter", o.filter, "suites: only the scripts whose file name holds TEXT");
    app.add_flag("--headless", o.headless, "run without a window");
    app.add_option("--profile", o.profile, "device profile (JSON)");
    app.add_option("--elf", o.elf,
                   "run the device program from this ARM ELF file (dgapp_emu.elf) on an "
                   "emulated ARM926");
    app.add_option("--set", o.sets, "set one device state key: KEY=VALUE (repeatable, in order)")
        ->take_all();
    app.add_option("--state", o.state,
                   "state folder (live runs: default per user; script runs: none unless given)");
    app.add_flag("--fresh", o.fresh, "start from the profile alone, ignoring saved state");
    app.add_option("--screenshot", o.screenshot, "save a PNG of the final screen");
    app.add_option("--trace", o.trace, "write the debug-port lines to this file (-: stderr)");
    app.add_option("--hang-limit", o.hangSeconds, "seconds without a platform call = hung")
        ->check(CLI::Validator(CheckHangLimit, "SECONDS", "hang limit"));
    app.add_option("--speed", o.speed, "times faster than real time (live runs)")
        ->check(CLI::Validator(CheckSpeed, "N", "speed"));
    app.add_option("--zoom", o.zoom, "window: LCD pixels shown N x N (1-8)")
        ->check(CLI::Range(1, 8));
    app.add_option("--record", o.record, "window: write the keys and pen input given as a script");
    app.add_flag("--list-commands", o.listCommands,
                 "print the table of script commands (Markdown), then exit");
    app.add_flag("--list-faults", o.listFaults,
                 "list the faults the device can be given (key, where it acts, what it does)");
    app.add_flag("--fault-table", o.faultTable, "print the table of faults (Markdown), then exit");
    app.add_flag("--list-keys", o.listKeys,
                 "list the device state keys with their values at start, then exit");
    app.add_flag("--update-goldens", o.updateGoldens,
                 "scripts: expect-screen (re)writes its golden PNG instead of comparing");
    app.add_option("--junit", o.junit, "scripts: write the result as a JUnit XML file");
    app.add_option("--report", o.report,
                   "scripts: write an HTML report (lines, screens, trace, state) into this folder");
    app.footer(kExitStatuses);
}

// CLI11 names an unknown option; say which known one it is likely to be.
std::string OptionHint(const CLI::App &app, const std::string &what) {
    std::vector<std::string> names;
    for (const CLI::Option *opt : app.get_options())
        for (const std::string &n : opt->get_lnames())
            names.push_back("--" + n);
    std::string hint;
    std::istringstream words(what);
    for (std::string w; words >> w;)
        if (w.rfind("--", 0) == 0)
            if (std::string near = sim::Nearest(w.substr(0, w.find('=')), names); !near.empty())
                hint +=
                    (hint.empty() ? "" : "\n") + ("dgsim: " + w + ": did you mean " + near + "?");
    return hint;
}

int ListFaults() {
    for (const sim::Fault *f : sim::DeclaredFaults())
        std::cout << f->key << "  " << f->where << ": " << f->doc << "\n";
    return 0;
}

int ListKeys(const sim::Device &device) {
    for (const std::string &k : device.registry.names()) {
        auto v = device.registry.get(k);
        std::cout << k << (v ? " = " + *v : "") << "\n";
    }
    return 0;
}

// Several scripts: each in a dgsim of its own, with the options that make its device.
int RunSuiteOf(const Options &o) {
    if (!o.state.empty() || !o.screenshot.empty() || (!o.trace.empty() && o.trace != "-") ||
        o.listKeys)
        return Fail(2, "a suite runs each script on a fresh device: --state, --screenshot, "
                       "--trace FILE and --list-keys work with one --script only");
    sim::SuiteOptions so;
    std::error_code ec;
    // DGSIM_PROGRAM starts dgsim another way (an emulator's wrapper in a cross build).
    const char *program = std::getenv("DGSIM_PROGRAM");
    so.program = program && *program ? program : fs::read_symlink("/proc/self/exe", ec).string();
    if (ec) return Fail(2, "cannot find the dgsim executable: " + ec.message());
    std::vector<std::string> all = o.scripts;
    if (!o.scriptsDir.empty()) {
        std::string err;
        std::vector<std::string> found = sim::ScriptsIn(o.scriptsDir, &err);
        if (!err.empty()) return Fail(2, err);
        all.insert(all.end(), found.begin(), found.end());
    }
    for (const std::string &path : all)
        if (fs::path(path).filename().string().find(o.filter) != std::string::npos)
            so.scripts.push_back(path);
    if (so.scripts.empty())
        return Fail(2,
                    "no script to run" + (o.filter.empty() ? "" : " (--filter " + o.filter + ")"));
    if (!o.profile.empty()) so.passArgs.insert(so.passArgs.end(), {"--profile", o.profile});
    if (!o.elf.empty()) so.passArgs.insert(so.passArgs.end(), {"--elf", o.elf});
    for (const std::string &kv : o.sets)
        so.passArgs.insert(so.passArgs.end(), {"--set", kv});
    if (o.hangGiven)
        so.passArgs.insert(so.passArgs.end(), {"--hang-limit", std::to_string(o.hangSeconds)});
    if (o.updateGoldens) so.passArgs.push_back("--update-goldens");
    if (o.trace == "-") so.passArgs.insert(so.passArgs.end(), {"--trace", "-"});
    so.jobs = o.jobs;
    so.junit = o.junit;
    so.report = o.report;
    return sim::RunSuite(so);
}

} // namespace

int main(int argc, char **argv) {
    Options o;
    CLI::App app{"dgsim - the diagnostics program on a simulated device"};
    AddOptions(app, o);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ExtrasError &e) { // an unknown option: name the likely one
        app.exit(e);
        if (std::string hint = OptionHint(app, e.what()); !hint.empty()) std::cerr << hint << "\n";
        return RefusedOptions(argc, argv, e.what());
    } catch (const CLI::ParseError &e) {
        if (app.exit(e) == 0) return 0;
        return RefusedOptions(argc, argv, e.what());
    }
    o.hangGiven = app.count("--hang-limit") > 0;
    if (o.listCommands) {
        std::cout << sim::CommandsMarkdown();
        return 0;
    }
    if (o.listFaults) return ListFaults();
    if (o.faultTable) {
        std::cout << sim::FaultsMarkdown();
        return 0;
    }
    // Ctrl-C and SIGTERM stop the run wherever it is; the state is saved as after any run.
    // From here on: the setup may already make temporary folders that the end removes. A
    // suite goes on until its scripts, which get the signal too, have ended.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    sim::UseProgramHotkeys();
    if (o.scripts.size() > 1 || !o.scriptsDir.empty() || !o.filter.empty()) return RunSuiteOf(o);
    if (!o.scripts.empty()) o.script = o.scripts.front();

    Script script;
    if (!o.script.empty()) {
        std::string err;
        if (ReadScriptFile(o.script, &script, &err) != 0) return Refused(o, Fail(2, err));
    }

    sim::Device device;
    if (int e = Configure(device, o, o.script.empty() ? nullptr : &script); e != 0)
        return o.script.empty() ? e : Refused(o, e);
    if (o.listKeys) return ListKeys(device);
    if (!o.script.empty()) {
        std::string err;
        if (!sim::CheckScript(script.commands, device.registry, &err))
            return Refused(o, Fail(2, err));
        if (!o.hangGiven && script.setup.hangLimit) o.hangSeconds = *script.setup.hangLimit;
    }

    std::function<void()> program = sim::LoaderEntry();
#ifdef DG_HAVE_ELF
    if (!o.elf.empty()) {
        std::string e;
        auto load = reinterpret_cast<sim::elf::ModuleProgram>(
            sim::ModuleEntry(sim::elf::kModuleFile, sim::elf::kModuleEntry, &e));
        if (!load) return Fail(2, "the ARM emulator's module cannot be loaded: " + e);
        if (!load(device, o.elf, o.trace == "-", &program, &e)) return Fail(2, e);
    }
#else
    if (!o.elf.empty()) return Fail(2, "this build of dgsim has no ARM emulator (no Unicorn)");
#endif

    // The cable is joined before the program starts, so both units start at virtual time 0.
    std::string cableError;
    std::unique_ptr<sim::UsbCable> cable = sim::UsbCable::Join(device, &cableError);
    if (!cable && !cableError.empty())
        std::cerr << "dgsim: usb cable: " << cableError << "; the cable is unplugged" << std::endl;

    sim::Session session(device);
    session.hangLimit = std::chrono::milliseconds(static_cast<long long>(o.hangSeconds * 1000));
    if (cable) cable->setStallLimit(session.hangLimit);
    session.start(program);

    int code;
    if (!o.script.empty()) {
        session.interrupt = &g_stop;
        code = RunScriptFile(session, script, o);
        if (g_stop) {
            std::cerr << "dgsim: stopped by signal " << g_signal << "\n";
            code = 128 + g_signal;
        }
    } else {
        code = RunInteractive(session, device, o);
    }
    if (session.lastStop() == sim::Stop::Hung) {
        std::cerr.flush();
        std::cout.flush();
        Finish(device, o, code);
        device.disks.removeTempFolder(); // no destructor runs after this
        std::_Exit(sim::kScriptHung);    // the program thread cannot be stopped
    }
    session.halt();
    return Finish(device, o, code);
}
