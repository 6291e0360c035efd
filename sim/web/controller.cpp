// The page's device: the window's frame, keys and pen without a toolkit.
#include "web/controller.h"

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/state_files.h"
#include "host/live.h"
#include "host/profile.h"
#include "run_setup.h"
#include "script/report.h"
#include "script/runner.h"
#include "script/script.h"
#include "window/panel.h"

namespace sim::web {

namespace {

// Runs the simulated program for a page that sends input and shows a drawn frame. A Controller
// owns the live device: input calls push key and pen events into its queue, each step lets the
// program run for one slice, and frame draws the current state. With a cable, the session starts
// only once the joining thread is done, which step checks through joined. RunScriptText works
// apart from the live device: it builds a fresh one, applies the script's setup, then checks and
// runs the commands.
constexpr auto kSlice = std::chrono::milliseconds(20); // as the window's
// On the cable each unit waits for the other's clock every millisecond of virtual time, and
// the worker carries their bytes between slices: short slices keep that wait short.
constexpr auto kCableSlice = std::chrono::milliseconds(1);
constexpr auto kHangLimit = std::chrono::milliseconds(10000);

// Session passes hangLimit along at each resume, so RunScriptText can still replace this value
// after the start.
void StartWithHangLimit(Session &s) {
    s.hangLimit = kHangLimit;
    StartProgram(s);
}

constexpr const char *kReportDir = "/tmp/report";

} // namespace

// The report goes through the disk: it is written to kReportDir and its index.html read back. A
// failed write gives a short paragraph to show in its place.
std::string ReportPage(const std::string &name, const RunRecord &record, const Device &dev) {
    if (std::string e = WriteHtmlReport(kReportDir, name, record, &dev); !e.empty())
        return "<p>No report: " + e + "</p>";
    std::ifstream in(std::string(kReportDir) + "/index.html");
    std::stringstream page;
    page << in.rdbuf();
    return page.str();
}

// Needs the device as it stood after the run, which is why RunScriptText moves it into the
// EndedRun.
std::string EndedRun::page() const {
    return ReportPage(name, record, *device);
}

// A fault counts as set unless its value is empty, 0 or none. The order of r.names() is kept, and
// askFault picks from the result by line number.
std::vector<std::string> SetFaultKeys(const Registry &r) {
    std::vector<std::string> set;
    for (const std::string &name : r.names()) {
        // The prefix test comes first, so back() is never called on an empty name.
        if (name.rfind("fault.", 0) != 0 || name.back() == '*') continue;
        auto v = r.get(name);
        if (v && *v != "0" && *v != "none" && !v->empty()) set.push_back(name);
    }
    return set;
}

std::string TextsJson(const Lcd &lcd) {
    nlohmann::json a = nlohmann::json::array();
    for (const TextItem &t : lcd.texts())
        a.push_back({{"x", t.x0}, {"y", t.y0}, {"text", t.text}, {"inverted", t.inverted}});
    return a.dump();
}

Controller::Controller(int zoom, const std::string &stateDir, const std::string &cable) {
    if (!stateDir.empty()) {
        // Each step runs only if the one before it succeeded. stateDir is set last because save()
        // writes nothing while it is empty, so a folder that failed to load is not overwritten.
        loadError_ = CheckStateFolder(stateDir, StateFiles(dev_));
        if (loadError_.empty()) loadError_ = LoadState(dev_, stateDir);
        if (loadError_.empty()) dev_.stateDir = stateDir;
        if (!loadError_.empty()) say("the kept state was not loaded: " + loadError_);
    }
    layout_ = window::MakeLayout(dev_.lcd.width(), dev_.lcd.height(), zoom,
                                 static_cast<int>(window::PanelRows().size()) + window::kFaultLines,
                                 static_cast<int>(window::HelpLines().size()));
    dev_.setRealtime(true, 1.0);
    if (cable.empty() || cable == "none") {
        startSession();
        return;
    }
    // A refused cable setting is reported, and the program then starts without a cable.
    if (std::string e = dev_.registry.set("usb.cable", cable); !e.empty()) {
        say("usb cable: " + e);
        startSession();
        return;
    }
    dev_.usb.cableStarted = true; // the cable is taken at start only, as in dgsim
    say("usb cable: waiting for the other tab (" + cable + ")");
    // Connecting runs on its own thread so the constructor can return at once. join_ and
    // joinError_ belong to that thread until joined() has seen joinDone_ and joined it.
    joining_ = std::thread([this, cable] {
        join_ = UsbCable::Connect(cable, &joinError_);
        joinDone_ = true;
    });
}

// The thread writes to this object's members, and destroying a std::thread that is still joinable
// ends the process, so the destructor waits for it.
Controller::~Controller() {
    if (joining_.joinable()) joining_.join();
}

// cable_ must be settled before this call, since it decides the slice length.
void Controller::startSession() {
    session_ = std::make_unique<Session>(dev_);
    session_->slice = kSlice;
    if (cable_) {
        cable_->setStallLimit(kHangLimit);
        cable_->handBackWhileWaiting(); // the worker hands the peer's bytes in between slices
        session_->slice = kCableSlice;
    }
    StartWithHangLimit(*session_);
}

// True means the session is running, not that the cable is connected: a failed join also starts
// the program, with the cable unplugged.
bool Controller::joined() {
    if (session_) return true;
    if (!joinDone_) return false;
    joining_.join();
    cable_ = UsbCable::Plug(dev_, std::move(join_));
    say(cable_ ? "usb cable: joined the other tab (" + dev_.usb.cable + ")"
               : "usb cable: " + joinError_ + "; the cable is unplugged");
    startSession();
    return true;
}

// Does nothing once the program has ended or hung. A slice that merely runs out changes no flag,
// and the next call carries on from there.
void Controller::step() {
    if (ended_ || !joined()) return;
    Wake wake;
    wake.atIdle = false; // real time: the program runs on until the slice ends
    Stop r = session_->resume(wake);
    if (r == Stop::Hung) {
        say(std::string("the program hung (last call ") + session_->lastCall() + ")");
        ended_ = true;
        hung_ = true;
    } else if (r == Stop::Finished) {
        say(std::string("the program ended (last call ") + session_->lastCall() + ")");
        ended_ = true;
    }
}

// Only the latest message is kept, and frame() shows it in place of the standing status texts.
void Controller::say(const std::string &text) {
    message_ = text;
}

void Controller::act(const window::KeyAction &a) {
    if (a.kind == window::KeyAction::DeviceKey) dev_.input.push(Input::KeyPress(a.code));
}

// The key must be the number of a window::PcKey value, as it is cast without translation.
void Controller::pcKey(int key, bool shift, bool ctrl) {
    act(window::MapPcKey(static_cast<window::PcKey>(key), {shift, ctrl}));
}

void Controller::typed(char32_t c) {
    act(window::MapTypedChar(c));
}

// A left click is tried on the buttons, then the panel, and both return, so only what misses them
// reaches the pen. Other mouse buttons go straight to the pen.
void Controller::mouseDown(int button, bool ctrl, int x, int y) {
    if (button == window::PenTracker::Left) {
        if (const window::Button *hit = window::HitButton(layout_, x, y)) {
            if (hit->kind == window::Button::DeviceKey)
                dev_.input.push(Input::KeyPress(hit->code));
            else if (hit->kind == window::Button::Power)
                say(window::PressPower(dev_.power));
            return;
        }
        if (layout_.panel.contains(x, y)) {
            const auto &rows = window::PanelRows();
            auto i = window::PanelRowAt(y - layout_.panelRowsY, rows.size() + window::kFaultLines,
                                        window::kPanelLineH);
            std::string set;
            if (i && *i < rows.size()) say(window::ClickPanelRow(dev_.registry, rows[*i], &set));
            if (i && *i >= rows.size()) askFault(*i - rows.size());
            return;
        }
    }
    if (auto p = pen_.press(layout_.lcd, button, ctrl, x, y))
        dev_.input.push(Input::PenGroup({*p}));
}

// Leaves a question for the page in faultAsk_ as JSON: the key to edit, a value to start from and
// the fault keys to choose among. An empty key means the clicked line names none.
void Controller::askFault(size_t line) {
    std::vector<std::string> set = SetFaultKeys(dev_.registry);
    nlohmann::json keys = nlohmann::json::array();
    for (const std::string &name : dev_.registry.names())
        if (name.rfind("fault.", 0) == 0 && name.back() != '*') keys.push_back(name);
    // The last line reads "+N more faults" when they do not fit: it names no key.
    bool named = line < set.size() && !(line + 1 == window::kFaultLines && set.size() > line + 1);
    std::string key = named ? set[line] : "";
    faultAsk_ = nlohmann::json{
        {"key", key},
        {"value", named ? dev_.registry.get(key).value_or("") : "1"},
        {"keys",
         keys}}.dump();
}

// Hands the question out once; later calls return an empty string until the next askFault.
std::string Controller::takeFaultAsk() {
    return std::exchange(faultAsk_, "");
}

// One move can yield several points, each queued as a group of its own, in order.
void Controller::mouseMove(int x, int y) {
    for (const PenPoint &p : pen_.motion(layout_.lcd, x, y))
        dev_.input.push(Input::PenGroup({p}));
}

void Controller::mouseUp(int button, int x, int y) {
    if (auto p = pen_.release(layout_.lcd, button, x, y)) dev_.input.push(Input::PenGroup({*p}));
}

void Controller::command(const std::string &line) {
    bool quit = false;
    ExecuteLiveCommand(dev_, line, &quit);
    say("> " + line);
}

std::string Controller::save() const {
    return dev_.stateDir.empty() ? "" : SaveState(dev_, dev_.stateDir);
}

// The canvas is reused, so the returned picture is good only until the next call. Fault lines are
// added after the panel rows, the order in which mouseDown numbers them.
const window::Canvas &Controller::frame() {
    std::vector<window::PanelLine> panel = window::ReadPanel(dev_.registry, window::PanelRows());
    for (window::PanelLine &f : window::FaultLines(dev_.registry))
        panel.push_back(std::move(f));
    // The comparison comes first because the sizes are unsigned: with fewer lines than kTraceLines
    // the subtraction would wrap round.
    size_t from =
        dev_.trace.size() > window::kTraceLines ? dev_.trace.size() - window::kTraceLines : 0;
    ui_.trace.assign(dev_.trace.begin() + static_cast<long>(from), dev_.trace.end());
    ui_.powerOn = dev_.power.on;
    ui_.title = dev_.identity.modelName + (ui_.powerOn ? "" : "  (OFF)");
    if (!message_.empty())
        ui_.status = message_;
    else if (!ui_.powerOn)
        ui_.status = "The device is off: the Power button switches it on.";
    else
        ui_.status = "Keys as in dgsim's window; cards are folders in this page.";
    window::ComposeFrame(layout_, dev_.lcd, panel, ui_, &canvas_);
    return canvas_;
}

std::string Controller::textsJson() const {
    return TextsJson(dev_.lcd);
}

// A failure before the run returns with its reason in o.log and no session created.
ScriptOutcome RunScriptText(const std::string &text, const std::string &dir,
                            const std::string &name, bool report) {
    ScriptOutcome o;
    std::ostringstream log;
    std::vector<Command> commands;
    std::string err;
    if (!ReadScript(text, &commands, &err)) {
        o.log = name + ":" + err;
        return o;
    }
    // Held by pointer because the device may outlive this call, either inside the EndedRun or,
    // after a hang, with the stuck thread.
    auto device = std::make_unique<Device>();
    Device &dev = *device;
    AnchorScriptPaths(&commands, dev.registry, dir); // a folder it names is beside it, as in dgsim
    ScriptSetup setup = TakeSetup(commands);
    // All profiles are applied before any set line, whichever stands first in the script. Both
    // come before CheckScript, which tests the commands against the device they shape.
    for (const std::string &p : setup.profiles) {
        Settings keys;
        std::string path = p.front() == '/' ? p : dir + "/" + p;
        if (std::string e = LoadProfileFile(path, &keys); !e.empty()) {
            o.log = e;
            return o;
        }
        if (std::string e = ApplySettingsInOrder(dev, keys); !e.empty()) {
            o.log = e;
            return o;
        }
    }
    if (std::string e = ApplySettingsInOrder(dev, setup.sets); !e.empty()) {
        o.log = e;
        return o;
    }
    if (!CheckScript(commands, dev.registry, &err)) {
        o.log = name + ":" + err;
        return o;
    }
    // Read before the Session is made, because its constructor makes the new device the current
    // one.
    Device *previous = DeviceScope::CurrentDeviceOrNull();
    auto session = std::make_unique<Session>(dev);
    StartWithHangLimit(*session);
    // Must follow StartWithHangLimit, which would overwrite it. A limit of 2.5 seconds becomes
    // 2500 milliseconds.
    if (setup.hangLimit)
        session->hangLimit =
            std::chrono::milliseconds(static_cast<long long>(*setup.hangLimit * 1000));
    RunOptions ro;
    ro.baseDir = dir;
    ro.setupApplied = true;
    ro.diffDir = kReportDir;
    ro.keepScreens = report;
    RunRecord record;
    o.code = RunScript(*session, commands, name, log, ro, &record);
    if (o.code == kScriptPassed) log << Summary(name, record) << "\n";
    o.texts = TextsJson(dev.lcd);
    o.log = log.str();
    if (session->lastStop() == Stop::Hung) {
        // The program thread cannot be stopped and still uses its device and session: both
        // stay until the page ends this worker. The live device is the current one again.
        if (report) o.report = ReportPage(name, record, dev);
        o.hung = true;
        (void)session.release();
        (void)device.release();
        // Done by hand because the released session's destructor, which would restore the previous
        // device, never runs.
        SetCurrentDevice(previous);
        return o;
    }
    // The session's destructor still uses the device to detach its scheduler, so it has to run
    // before the device is handed on.
    session.reset(); // the program's thread ends now; the device after the verdict
    o.ended = std::make_unique<EndedRun>(name, std::move(record), std::move(device));
    return o;
}

} // namespace sim::web
