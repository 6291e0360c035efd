// The device in a window (SDL): the LCD, the state panel and the key strip; the PC keyboard
// and mouse as the device's keys and pen. The program runs in real time while it is open.
#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace sim {
class Device;
class Session;
} // namespace sim

namespace sim::window {

class Recorder;

struct Options {
    int zoom = 2;               // LCD pixels are shown as zoom x zoom squares
    double speed = 1.0;         // times faster than real time
    Recorder *record = nullptr; // writes the input given in the window, if set
    bool readStdin = true;      // script commands typed on standard input act at once
};

// Why the window did not open. `displayNamed`: the environment names a display that could
// not be used, which is an error; else the machine has no display, and a run goes headless.
struct OpenError {
    std::string why;
    bool displayNamed = false;
};

class Window {
  public:
    // Opens the window; nullptr, with the reason, when there is no display to open it on.
    static std::unique_ptr<Window> Open(Device &d, const Options &o, OpenError *error);
    ~Window();
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;

    // Runs the program until the window is closed or `stop` is set; the exit status.
    int run(Session &s, std::atomic<bool> &stop);

  private:
    struct Impl;
    explicit Window(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace sim::window
