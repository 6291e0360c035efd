// The window's events: SDL's keys, text and clicks translated into the device's input and
// the window's own actions.
#include <SDL.h>

#include "window/keymap.h"
#include "window/layout.h"
#include "window/panel.h"
#include "window/window_impl.h"

namespace sim::window {

namespace {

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

} // namespace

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

} // namespace sim::window
