// The window's private state, shared by the files that implement it: the SDL objects, the
// layout and what the last frame showed.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "device.h"
#include "window/frame.h"
#include "window/keymap.h"
#include "window/layout.h"
#include "window/panel.h"
#include "window/record.h"
#include "window/window.h"

// The leak checker of sanitizer builds; absent (null) in other builds.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace sim::window {

using WallClock = std::chrono::steady_clock;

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

} // namespace sim::window
