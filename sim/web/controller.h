// The device as a web page shows it: the window's own frame, keys and pen, driven by the
// page's worker in slices of real time, and scripts run on a device of their own.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device.h"
#include "host/usb_cable.h"
#include "script/runner.h"
#include "session.h"
#include "window/frame.h"
#include "window/keymap.h"
#include "window/layout.h"

namespace sim::web {

class Controller {
  public:
    // stateDir: the folder the device's kept state is loaded from and saved to ("" none).
    // cable: "" none, or host:NAME / device:NAME, the cable to a device in another tab; the
    // program starts once the other tab joined it (or after the cable's join time without).
    Controller(int zoom, const std::string &stateDir, const std::string &cable = "");
    ~Controller();

    void step();                                // lets the program run for one slice of real time
    void pcKey(int key, bool shift, bool ctrl); // a window::PcKey pressed
    void typed(char32_t c);
    void mouseDown(int button, bool ctrl, int x, int y);
    void mouseMove(int x, int y);
    void mouseUp(int button, int x, int y);
    void command(const std::string &line); // a live console line
    // After a click on the panel's fault lines: {"key": the clicked fault's key or "",
    // "value": its value, "keys": every fault key} for the page to ask the value; "" otherwise.
    std::string takeFaultAsk();
    [[nodiscard]] std::string save() const; // the kept state into the state folder
    [[nodiscard]] const std::string &loadError() const { return loadError_; }

    const window::Canvas &frame(); // composed again when something changed
    [[nodiscard]] std::string textsJson() const;
    [[nodiscard]] const window::Layout &layout() const { return layout_; }
    [[nodiscard]] const std::string &status() const { return ui_.status; }
    // The program hung: its thread cannot be stopped, and the page starts the worker again.
    [[nodiscard]] bool hung() const { return hung_; }
    // Waiting for the cable's other end before the program starts.
    [[nodiscard]] bool joining() const { return joining_.joinable() && !session_; }

  private:
    void startSession();
    bool joined(); // the cable's join ended (its peer came or not): the program may start
    void act(const window::KeyAction &a);
    void say(const std::string &text);
    void askFault(size_t line); // the panel's fault line `line` was clicked

    Device dev_;
    // The cable's join runs on a thread of its own (the worker carries its bytes meanwhile);
    // the cable outlives the session whose program uses it.
    std::thread joining_;
    std::atomic<bool> joinDone_{false};
    CableJoin join_;
    std::string joinError_;
    std::unique_ptr<UsbCable> cable_;
    std::unique_ptr<Session> session_;
    window::Layout layout_;
    window::Canvas canvas_;
    window::UiState ui_;
    window::PenTracker pen_;
    bool ended_ = false;
    bool hung_ = false;
    std::string message_;
    std::string loadError_;
    std::string faultAsk_;
};

// The fault keys that are set (not 0, none or empty), in the order the panel lists them.
std::vector<std::string> SetFaultKeys(const Registry &r);

// What a finished run left, kept so that the verdict waits neither for its report nor for its
// device's end (about a millisecond in a page): the worker ends it after sending the verdict.
struct EndedRun {
    EndedRun(std::string n, RunRecord r, std::unique_ptr<Device> d)
        : name(std::move(n)), record(std::move(r)), device(std::move(d)) {}
    [[nodiscard]] std::string page() const; // the HTML report (one page, screens inline)

    std::string name;
    RunRecord record;
    std::unique_ptr<Device> device; // as the run left it
};

struct ScriptOutcome {
    int code = 2; // as dgsim's exit status
    std::string log;
    std::string texts;  // the final screen's texts (JSON)
    std::string report; // a hung run's report, made at once (its device cannot be kept)
    std::unique_ptr<EndedRun> ended; // a run that did not hang; its report made from it on asking
    bool hung = false; // the program thread still runs: this worker cannot run another device
};

// Runs a script (its text; its folder for profiles and golden screens) on a fresh device,
// keeping the screens dgsim's HTML report shows when `report` is set.
ScriptOutcome RunScriptText(const std::string &text, const std::string &dir,
                            const std::string &name, bool report);

// dgsim's report, written to the memory file system and read back as one page.
std::string ReportPage(const std::string &name, const RunRecord &record, const Device &dev);

// The LCD's texts as a JSON array of {x, y, text}.
std::string TextsJson(const Lcd &lcd);

} // namespace sim::web
