// The device as a web page shows it: the window's own frame, keys and pen, driven by the
// page's worker in slices of real time, and scripts run on a device of their own.
#pragma once

#include <memory>
#include <string>

#include "device.h"
#include "session.h"
#include "window/frame.h"
#include "window/keymap.h"
#include "window/layout.h"

namespace sim::web {

class Controller {
  public:
    // stateDir: the folder the device's kept state is loaded from and saved to ("" none).
    Controller(int zoom, const std::string &stateDir);
    ~Controller();

    void step();                                // lets the program run for one slice of real time
    void pcKey(int key, bool shift, bool ctrl); // a window::PcKey pressed
    void typed(char32_t c);
    void mouseDown(int button, bool ctrl, int x, int y);
    void mouseMove(int x, int y);
    void mouseUp(int button, int x, int y);
    void command(const std::string &line);  // a live console line
    [[nodiscard]] std::string save() const; // the kept state into the state folder
    [[nodiscard]] const std::string &loadError() const { return loadError_; }

    const window::Canvas &frame(); // composed again when something changed
    [[nodiscard]] std::string textsJson() const;
    [[nodiscard]] const window::Layout &layout() const { return layout_; }
    [[nodiscard]] const std::string &status() const { return ui_.status; }

  private:
    void act(const window::KeyAction &a);
    void say(const std::string &text);

    Device dev_;
    std::unique_ptr<Session> session_;
    window::Layout layout_;
    window::Canvas canvas_;
    window::UiState ui_;
    window::PenTracker pen_;
    bool ended_ = false;
    std::string message_;
    std::string loadError_;
};

struct ScriptOutcome {
    int code = 2; // as dgsim's exit status
    std::string log;
    std::string texts;  // the final screen's texts (JSON)
    std::string report; // the HTML report (one page, screens inline), when asked for
};

// Runs a script (its text; its folder for profiles and golden screens) on a fresh device,
// with dgsim's HTML report when `report` is set.
ScriptOutcome RunScriptText(const std::string &text, const std::string &dir,
                            const std::string &name, bool report);

// The LCD's texts as a JSON array of {x, y, text}.
std::string TextsJson(const Lcd &lcd);

} // namespace sim::web
