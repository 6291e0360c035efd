// The window's keyboard: which PC key or typed character gives which device key code, the
// device's special keys (F-keys and the on-screen key strip) and the help text listing it all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim::window {

// The PC keys the window gives a meaning of their own; printable keys arrive as text.
enum class PcKey {
    Other,
    Escape,
    Return,
    Backspace,
    Delete,
    Left,
    Up,
    Right,
    Down,
    Home,
    Tab,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Q, // only with Ctrl: close the window
};

struct KeyMods {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

struct KeyAction {
    enum Kind { None, DeviceKey, Help, Screenshot, Quit };
    // How a device key reaches the program: a grouped event with one key-press entry, one
    // entry of the second kind (16: a chamber step and the reliability interval screen stop
    // at Space given so), or a single key event (the data-ROM grid leaves at Esc given so).
    enum Form { Press, Other, Single };
    Kind kind = None;
    uint16_t code = 0; // DeviceKey: the key code the device receives
    Form form = Press;
};

// A device key that the PC keyboard has no key of the same name for.
struct SpecialKey {
    const char *label; // as on the device's keyboard
    uint16_t code;
    PcKey pcKey;    // Other: only on the key strip (or typed, see `typed`)
    bool withShift; // pcKey is pressed with Shift
    char typed;     // the typed character that also gives it, or 0
};

const std::vector<SpecialKey> &SpecialKeys();

// A key press (not its text): the device key or window action, None to ignore it.
KeyAction MapPcKey(PcKey key, KeyMods mods);
// A typed character (text input, after the PC keyboard layout): letters of either case give
// the upper-case code, space its own; the digits 1-9 press the device keys that carry them
// on its keypad (Y Z # U V W Q R S, as the menus' hotkeys read them), 0 its own code. None
// when the device has no such key.
KeyAction MapTypedChar(char32_t c);
// A digit key of the PC's numeric keypad (0-9): the device key of that character code
// (the M/B key test asks for the 9 key by its code).
KeyAction MapKeypadDigit(int digit);

// A key pressed with Alt: the device key of that PC key or character (`ch`, 0 for none) in
// the second entry kind, or with Alt+Shift as a single key event. None for keys that give no
// device key.
KeyAction MapAltKey(PcKey key, char32_t ch, KeyMods mods);

// A special key's label on the key strip: the device's F-keys read "dev F1", so that they
// are not taken for the PC's F1 (the simulator's help).
std::string StripLabel(const std::string &label);

// The PC key name of a special key ("F2", "Shift+F3", "Home", "':'"); empty if none.
std::string PcKeyName(const SpecialKey &k);
// The lines of the help overlay.
std::vector<std::string> HelpLines();

} // namespace sim::window
