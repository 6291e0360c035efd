// The SDL side of the window: events in, the composed picture out. What a key or a click
// means is decided by the plain mapping code (keymap, layout, panel); this file only
// translates SDL's events and shows the frame.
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

namespace sim::window {

namespace {

using WallClock = std::chrono::steady_clock;
constexpr auto kMessageTime = std::chrono::seconds(8);
constexpr auto kSlice = std::chrono::milliseconds(20);
constexpr int kExitHung = 3; // as for scripts

// What is wrong with the X display that DISPLAY names, as "; DISPLAY :5: reason".
std::string NamedDisplayProblem() {
    const char *x = std::getenv("DISPLAY");
    if (!x || !*x) return {};
    return std::string("; DISPLAY ") + x + ": " + XDisplayProblem(x);
}

// 0-9 for a digit key of the numeric keypad (whatever Num Lock says), else -1.
int KeypadDigit(SDL_Scancode s) {
    if (s == SDL_SCANCODE_KP_0) return 0;
    if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9) return 1 + (s - SDL_SCANCODE_KP_1);
    return -1;
}

PcKey ToPcKey(SDL_Keycode k) {
    switch (k) {
    case SDLK_ESCAPE:
        return PcKey::Escape;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return PcKey::Return;
    case SDLK_BACKSPACE:
        return PcKey::Backspace;
    case SDLK_DELETE:
        return PcKey::Delete;
    case SDLK_LEFT:
        return PcKey::Left;
    case SDLK_UP:
        return PcKey::Up;
    case SDLK_RIGHT:
        return PcKey::Right;
    case SDLK_DOWN:
        return PcKey::Down;
    case SDLK_HOME:
        return PcKey::Home;
    case SDLK_TAB:
        return PcKey::Tab;
    case SDLK_q:
        return PcKey::Q;
    default:
        break;
    }
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return static_cast<PcKey>(static_cast<int>(PcKey::F1) + (k - SDLK_F1));
    return PcKey::Other;
}

bool IsModifier(SDL_Keycode k) {
    return k == SDLK_LSHIFT || k == SDLK_RSHIFT || k == SDLK_LCTRL || k == SDLK_RCTRL ||
           k == SDLK_LALT || k == SDLK_RALT || k == SDLK_LGUI || k == SDLK_RGUI;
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
} // namespace sim::window

// The leak checker of sanitizer builds; absent (null) in other builds.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace sim::window {
namespace {

// SDL and the X and D-Bus libraries under it keep allocations for the process's life (the
// session bus, input methods, libraries it unloads at exit), which the leak checker of
// debug builds would report at exit. What is allocated inside SDL's calls is not ours to
// free; dgsim's own allocations are checked as everywhere else.
class InsideSdl {
  public:
    InsideSdl() {
        if (__lsan_disable) __lsan_disable();
    }
    ~InsideSdl() {
        if (__lsan_enable) __lsan_enable();
    }
    InsideSdl(const InsideSdl &) = delete;
    InsideSdl &operator=(const InsideSdl &) = delete;
};

} // namespace

struct Window::Impl {
    Device &dev;
    Options opt;
    SDL_Window *win = nullptr;
    SDL_Renderer *ren = nullptr;
    SDL_Texture *tex = nullptr;
    Layout layout;
    Canvas canvas;
    UiState ui;
    PenTracker pen;
    bool quit = false;
    bool dirty = true;
    SDL_Scancode helpOpener = SDL_SCANCODE_UNKNOWN; // its release does not close the help
    SDL_Scancode lastDown = SDL_SCANCODE_UNKNOWN;   // the key whose text comes next
    bool ctrlHeld = false;                          // as the last key event said
    bool ended = false;
    bool stdinEnded = false;
    std::string message;
    WallClock::time_point messageAt;
    // What the last frame showed.
    uint64_t shownChanges = ~0ULL;
    std::vector<std::string> shownPanel;
    bool keypadText = false; // a keypad digit was given at its key press
    bool altText = false;    // a key with Alt was given at its press
    SDL_Cursor *hand = nullptr, *arrow = nullptr;

    Impl(Device &d, const Options &o) : dev(d), opt(o) {}
    ~Impl() {
        InsideSdl sdl;
        if (hand) SDL_FreeCursor(hand);
        if (arrow) SDL_FreeCursor(arrow);
        if (tex) SDL_DestroyTexture(tex);
        if (ren) SDL_DestroyRenderer(ren);
        if (win) SDL_DestroyWindow(win);
        SDL_Quit();
    }

    OpenError open();
    std::string createWindow();
    void relayout();
    void say(const std::string &text);
    void pushKey(uint16_t code, KeyAction::Form form = KeyAction::Press) {
        uint64_t now = dev.clock.uptimeUs();
        if (form == KeyAction::Other) {
            dev.input.push(Input::KeyGroup({{kEntryKeyOther, code}}));
            if (opt.record) opt.record->otherKey(code, now);
        } else if (form == KeyAction::Single) {
            dev.input.push(Input::SingleKey(code));
            if (opt.record) opt.record->singleKey(code, now);
        } else {
            dev.input.push(Input::KeyPress(code));
            if (opt.record) opt.record->key(code, now);
        }
    }
    void pushPen(const PenPoint &p) {
        dev.input.push(Input::PenGroup({p}));
        if (opt.record) opt.record->pen(p, dev.clock.uptimeUs());
    }
    // The clickable panel row under the mouse is lit, and the pointer becomes a hand there.
    void hover(int wx, int wy) {
        int row = -1;
        if (layout.panel.contains(wx, wy))
            if (auto i = PanelRowAt(wy - layout.panelRowsY, PanelRows().size(), kPanelLineH);
                i && *PanelRows()[*i].cycle != '\0')
                row = static_cast<int>(*i);
        if (row == ui.hoverRow) return;
        ui.hoverRow = row;
        dirty = true;
        if (!hand) hand = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
        if (!arrow) arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
        SDL_SetCursor(row >= 0 ? hand : arrow);
    }
    // A click on a state row that steps (the cards): the next value, as a script `set`.
    void clickPanel(int wy) {
        const auto &rows = PanelRows();
        auto i = PanelRowAt(wy - layout.panelRowsY, rows.size(), kPanelLineH);
        if (!i) return;
        std::string set;
        std::string said = ClickPanelRow(dev.registry, rows[*i], &set);
        if (said.empty()) return;
        if (!set.empty() && opt.record) opt.record->command(set, dev.clock.uptimeUs());
        say(said);
        dirty = true;
    }
    void pressPower() {
        if (!dev.power.on && opt.record) opt.record->power(dev.clock.uptimeUs());
        say(PressPower(dev.power));
    }
    void readCommands();
    void act(const KeyAction &a);
    void screenshot();
    void openHelp(SDL_Scancode opener);
    void handle(const SDL_Event &e);
    void onKeyDown(const SDL_KeyboardEvent &k);
    void onKeyUp(const SDL_KeyboardEvent &k);
    void onText(const char *text);
    void onButtonDown(const SDL_MouseButtonEvent &b);
    void render();
};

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

void Window::Impl::openHelp(SDL_Scancode opener) {
    ui.help = true;
    helpOpener = opener;
    dirty = true;
}

void Window::Impl::act(const KeyAction &a) {
    switch (a.kind) {
    case KeyAction::DeviceKey:
        pushKey(a.code, a.form);
        break;
    case KeyAction::Help:
        openHelp(SDL_SCANCODE_UNKNOWN);
        break;
    case KeyAction::Screenshot:
        screenshot();
        break;
    case KeyAction::Quit:
        quit = true;
        break;
    case KeyAction::None:
        break;
    }
}

void Window::Impl::onKeyDown(const SDL_KeyboardEvent &k) {
    lastDown = k.keysym.scancode;
    ctrlHeld = (k.keysym.mod & KMOD_CTRL) != 0;
    if (ui.help) return; // the release closes the help; the key does not reach the device
    if (int digit = KeypadDigit(k.keysym.scancode); digit >= 0) {
        keypadText = true; // its text ('9') follows; the code was given here
        act(MapKeypadDigit(digit));
        return;
    }
    // The event's own modifiers: SDL's global state can lag behind synthetic input.
    uint16_t m = k.keysym.mod;
    if ((m & KMOD_ALT) != 0 && !k.repeat) {
        // The text the key may still bring is not a second key.
        char32_t ch =
            k.keysym.sym >= 0x20 && k.keysym.sym < 0x7F ? static_cast<char32_t>(k.keysym.sym) : 0;
        KeyAction a = MapAltKey(ToPcKey(k.keysym.sym), ch, {(m & KMOD_SHIFT) != 0, false, true});
        altText = a.kind == KeyAction::DeviceKey && ch != 0;
        act(a);
        return;
    }
    altText = false;
    KeyAction a = MapPcKey(ToPcKey(k.keysym.sym), {(m & KMOD_SHIFT) != 0, (m & KMOD_CTRL) != 0});
    if (k.repeat && a.kind != KeyAction::DeviceKey) return;
    if (a.kind == KeyAction::Help)
        openHelp(k.keysym.scancode);
    else
        act(a);
}

void Window::Impl::onKeyUp(const SDL_KeyboardEvent &k) {
    ctrlHeld = (k.keysym.mod & KMOD_CTRL) != 0;
    if (!ui.help || IsModifier(k.keysym.sym)) return;
    if (k.keysym.scancode == helpOpener) {
        helpOpener = SDL_SCANCODE_UNKNOWN;
        return;
    }
    ui.help = false;
    dirty = true;
}

void Window::Impl::onText(const char *text) {
    if (ui.help) return;
    if (altText) { // given at the key press with Alt
        altText = false;
        return;
    }
    for (const char *p = text; *p; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (c >= 0x80) continue; // the device has no keys beyond ASCII
        if (keypadText && c >= '0' && c <= '9') {
            keypadText = false;
            continue;
        }
        KeyAction a = MapTypedChar(c);
        // '?' arrives as text after its key press; that key's release must not close it.
        if (a.kind == KeyAction::Help)
            openHelp(lastDown);
        else
            act(a);
    }
}

void Window::Impl::onButtonDown(const SDL_MouseButtonEvent &b) {
    if (ui.help) {
        ui.help = false;
        dirty = true;
        return;
    }
    if (b.button == SDL_BUTTON_LEFT) {
        if (const Button *hit = HitButton(layout, b.x, b.y)) {
            if (hit->kind == Button::DeviceKey)
                pushKey(hit->code);
            else if (hit->kind == Button::Help)
                openHelp(SDL_SCANCODE_UNKNOWN);
            else
                pressPower();
            return;
        }
    }
    if (b.button == SDL_BUTTON_LEFT && layout.panel.contains(b.x, b.y)) {
        clickPanel(b.y);
        return;
    }
    bool ctrl = ctrlHeld || (SDL_GetModState() & KMOD_CTRL) != 0;
    if (auto p = pen.press(layout.lcd, b.button, ctrl, b.x, b.y)) pushPen(*p);
}

void Window::Impl::handle(const SDL_Event &e) {
    switch (e.type) {
    case SDL_QUIT:
        quit = true;
        break;
    case SDL_KEYDOWN:
        onKeyDown(e.key);
        break;
    case SDL_KEYUP:
        onKeyUp(e.key);
        break;
    case SDL_TEXTINPUT:
        onText(e.text.text);
        break;
    case SDL_MOUSEBUTTONDOWN:
        onButtonDown(e.button);
        break;
    case SDL_MOUSEBUTTONUP:
        if (auto p = pen.release(layout.lcd, e.button.button, e.button.x, e.button.y)) pushPen(*p);
        break;
    case SDL_MOUSEMOTION:
        for (const PenPoint &p : pen.motion(layout.lcd, e.motion.x, e.motion.y))
            pushPen(p);
        hover(e.motion.x, e.motion.y);
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            for (const PenPoint &p : pen.liftAll())
                pushPen(p);
        dirty = true; // exposed, restored, resized: show the frame again
        break;
    default:
        break;
    }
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
