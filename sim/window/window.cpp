// The SDL side of the window: opening it, showing the composed frame and the run loop. What
// a key or a click means is decided by the plain mapping code (keymap, layout, panel);
// window_events.cpp only translates SDL's events.
#include "window/window.h"

#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>

#include "device.h"
#include "host/live.h"
#include "host/png.h"
#include "session.h"
#include "window/display.h"
#include "window/frame.h"
#include "window/keymap.h"
#include "window/layout.h"
#include "window/panel.h"
#include "window/record.h"
#include "window/window_impl.h"

namespace sim::window {

namespace {

constexpr auto kMessageTime = std::chrono::seconds(8);
constexpr auto kSlice = std::chrono::milliseconds(20);
constexpr int kExitHung = 3; // as for scripts

// What is wrong with the X display that DISPLAY names, as "; DISPLAY :5: reason".
std::string NamedDisplayProblem() {
    const char *x = std::getenv("DISPLAY");
    if (!x || !*x) return {};
    return std::string("; DISPLAY ") + x + ": " + XDisplayProblem(x);
}

// A new file name in the current folder: dgsim-YYYYMMDD-HHMMSS.png, -2, -3... if taken.
std::filesystem::path NewScreenshotPath() {
    std::time_t t = std::time(nullptr);
    std::tm lt{};
    localtime_r(&t, &lt);
    char stem[64];
    std::strftime(stem, sizeof stem, "dgsim-%Y%m%d-%H%M%S", &lt);
    std::filesystem::path p = std::string(stem) + ".png";
    for (int n = 2; std::filesystem::exists(p); ++n)
        p = std::string(stem) + "-" + std::to_string(n) + ".png";
    return std::filesystem::absolute(p);
}

} // namespace

OpenError Window::Impl::open() {
    // Without a display SDL would pick its off-screen driver and "open" a window nobody sees.
    bool driverAsked = std::getenv("SDL_VIDEODRIVER") != nullptr;
    std::string named = NamedDisplay();
    if (!driverAsked && named.empty()) return {"neither DISPLAY nor WAYLAND_DISPLAY is set"};
    InsideSdl sdl;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // dgsim handles Ctrl+C itself
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return {SDL_GetError(), true};
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (!driverAsked && (driver == "offscreen" || driver == "dummy"))
        return {"SDL could not use " + named + NamedDisplayProblem(), true};
    if (std::string e = createWindow(); !e.empty()) return {e, true};
    return {};
}

std::string Window::Impl::createWindow() {
    relayout();
    std::string title = "dgsim - " + dev.identity.modelName;
    win = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                           layout.width, layout.height, SDL_WINDOW_SHOWN);
    if (!win) return SDL_GetError();
    // One streamed picture per frame: the software renderer does it without loading a GPU
    // driver (and its threads) into the process. Its window surface goes straight to the
    // display too: by default SDL backs it with an OpenGL texture and for that destroys the
    // window just shown and makes another, which leaves a tool that found the first with a
    // window that no longer exists.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    if (!ren) ren = SDL_CreateRenderer(win, -1, 0);
    if (!ren) return SDL_GetError();
    SDL_StartTextInput();
    return {};
}

void Window::Impl::relayout() {
    layout = MakeLayout(dev.lcd.width(), dev.lcd.height(), opt.zoom,
                        static_cast<int>(PanelRows().size()) + kFaultLines,
                        static_cast<int>(HelpLines().size()));
    InsideSdl sdl;
    if (tex) SDL_DestroyTexture(tex);
    tex = nullptr;
    if (win) SDL_SetWindowSize(win, layout.width, layout.height);
    dirty = true;
}

void Window::Impl::say(const std::string &text) {
    message = text;
    messageAt = WallClock::now();
    std::cout << "dgsim: " << text << std::endl;
    dirty = true;
}

void Window::Impl::screenshot() {
    std::filesystem::path p = NewScreenshotPath();
    if (std::string e = WriteScreenshot(p.string(), dev.lcd); !e.empty())
        say("screenshot failed: " + e);
    else
        say("screenshot saved to " + p.string());
}

void Window::Impl::render() {
    Lcd &lcd = dev.lcd;
    if (lcd.width() != layout.lcd.width || lcd.height() != layout.lcd.height) relayout();
    std::vector<PanelLine> panel = ReadPanel(dev.registry, PanelRows());
    for (PanelLine &f : FaultLines(dev.registry))
        panel.push_back(std::move(f));
    std::vector<std::string> flat;
    for (const PanelLine &p : panel) {
        flat.push_back(p.label);
        flat.push_back(p.value);
        for (uint32_t lamp : p.lamps)
            flat.push_back(std::to_string(lamp));
    }
    size_t traceFrom = dev.trace.size() > kTraceLines ? dev.trace.size() - kTraceLines : 0;
    std::vector<std::string> trace(dev.trace.begin() + static_cast<long>(traceFrom),
                                   dev.trace.end());
    flat.insert(flat.end(), trace.begin(), trace.end());
    bool powerOn = dev.power.on;
    std::string status;
    if (!message.empty() && WallClock::now() - messageAt < kMessageTime)
        status = message;
    else if (ended)
        status = "The program has ended; close the window to leave.";
    else if (!powerOn)
        status = "The device is off: the Power button switches it on.";
    else
        status = "F1 or ? shows the keys; F12 saves a screenshot.";
    uint64_t changes = lcd.changes() * 2 + (lcd.on ? 1 : 0);
    if (!dirty && changes == shownChanges && flat == shownPanel && status == ui.status &&
        powerOn == ui.powerOn)
        return;
    ui.status = status;
    ui.powerOn = powerOn;
    ui.title = dev.identity.modelName + (powerOn ? "" : "  (OFF)");
    ui.trace = std::move(trace);
    ComposeFrame(layout, lcd, panel, ui, &canvas);
    InsideSdl sdl;
    if (!tex) {
        tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                layout.width, layout.height);
        if (!tex) return;
    }
    SDL_UpdateTexture(tex, nullptr, canvas.px.data(), canvas.width * 4);
    SDL_RenderClear(ren);
    SDL_RenderCopy(ren, tex, nullptr, nullptr);
    SDL_RenderPresent(ren);
    shownChanges = changes;
    shownPanel = std::move(flat);
    dirty = false;
}

// Script commands typed while the window is open (as in a headless live run). A terminal is
// read only while dgsim runs in its foreground.
void Window::Impl::readCommands() {
    if (!opt.readStdin || stdinEnded) return;
    if (isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
    std::string line;
    while (!stdinEnded && !quit && ReadyLine(&line, &stdinEnded)) {
        bool replayable = false;
        ExecuteLiveCommand(dev, line, &quit, &replayable);
        // Typed input and set lines belong to the session as much as the window's input.
        if (replayable && opt.record) opt.record->typed(line, dev.clock.uptimeUs());
        if (!quit) ShowPrompt();
        dirty = true;
    }
}

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Window::~Window() = default;

std::unique_ptr<Window> Window::Open(Device &d, const Options &o, OpenError *error) {
    auto impl = std::make_unique<Impl>(d, o);
    if (OpenError e = impl->open(); !e.why.empty()) {
        *error = e;
        return nullptr;
    }
    return std::unique_ptr<Window>(new Window(std::move(impl)));
}

int Window::run(Session &s, std::atomic<bool> &stop) {
    Impl &w = *impl_;
    Device &d = s.device();
    d.setRealtime(true, w.opt.speed);
    s.slice = kSlice;
    int code = 0;
    w.render();
    while (!stop && !w.quit) {
        SDL_Event e;
        for (;;) {
            {
                InsideSdl sdl;
                if (!SDL_PollEvent(&e)) break;
            }
            w.handle(e);
        }
        w.readCommands();
        if (w.quit) break;
        if (w.ended) {
            InsideSdl sdl;
            SDL_WaitEventTimeout(nullptr, 50);
        } else {
            Wake wake;
            wake.atIdle = false; // real time: the program runs on until the slice ends
            Stop r = s.resume(wake);
            if (r == Stop::Hung) {
                std::cerr << "dgsim: the program hung (last call " << s.lastCall() << ")"
                          << std::endl;
                return kExitHung;
            }
            if (r == Stop::Finished) {
                std::cerr << "dgsim: the program ended (last call " << s.lastCall() << ")"
                          << std::endl;
                w.ended = true;
                code = 1;
            }
        }
        w.render();
    }
    return code;
}

} // namespace sim::window
