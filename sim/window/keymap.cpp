// The window's key mapping: PC keys and typed characters to device key codes, and the help
// text that lists them. The special keys of the full keyboard have no PC key of their own.
#include "window/keymap.h"

#include <cstdio>

namespace sim::window {

// Turns PC keys and typed characters into device key codes or window actions, and writes the help
// text. The table here serves all of it: MapPcKey searches it by PC key and Shift, MapTypedChar by
// character, and HelpLines prints it, so a new entry reaches all three. MapAltKey builds on both
// mappers and changes only the form of the result. Input without a mapping gives a default
// KeyAction.
const std::vector<SpecialKey> &SpecialKeys() {
    static const std::vector<SpecialKey> keys = {
        {"FUNC", 0xD1, PcKey::F2, false, 0},     {"APPS", 0xB1, PcKey::F3, false, 0},
        {"Symb", 0x91, PcKey::F4, false, 0},     {"Help", 0x95, PcKey::F5, false, 0},
        {"Plat", 0xB2, PcKey::F6, false, 0},     {"View", 0xB4, PcKey::F7, false, 0},
        {"Num", 0xB3, PcKey::F8, false, 0},      {"Menu", 0x93, PcKey::F9, false, 0},
        {"CAS", 0xB5, PcKey::F10, false, 0},     {"Alpha", 0xB6, PcKey::F11, false, 0},
        {"Shift", 0x8B, PcKey::F2, true, 0},     {"F1", 0x84, PcKey::F3, true, 0},
        {"SYL", 0x9E, PcKey::F4, true, 0},       {"SAV", 0x96, PcKey::F5, true, 0},
        {"Home", 0xE047, PcKey::Home, false, 0}, {"TAB", 0x22, PcKey::Tab, false, 0},
        {":", 0xB7, PcKey::Other, false, ':'},   {".", 0xB8, PcKey::Other, false, '.'},
        {";", 0xB9, PcKey::Other, false, ';'},   {"#", 0x33, PcKey::Other, false, '#'},
    };
    return keys;
}

namespace {

KeyAction Device(uint16_t code) {
    return {KeyAction::DeviceKey, code};
}

const char *FKeyName(PcKey k) {
    static const char *const names[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                        "F7", "F8", "F9", "F10", "F11", "F12"};
    // Relies on F1 to F12 standing in sequence in PcKey: F2 gives index 1. Keys outside that range
    // give null.
    int i = static_cast<int>(k) - static_cast<int>(PcKey::F1);
    return i >= 0 && i < 12 ? names[i] : nullptr;
}

} // namespace

KeyAction MapPcKey(PcKey key, KeyMods mods) {
    switch (key) {
    case PcKey::Escape:
        return Device(1);
    case PcKey::Return:
        return Device(13);
    case PcKey::Backspace:
    case PcKey::Delete:
        return Device(12);
    case PcKey::Left:
        return Device(2);
    case PcKey::Up:
        return Device(3);
    case PcKey::Right:
        return Device(4);
    case PcKey::Down:
        return Device(5);
    case PcKey::F1:
        return {KeyAction::Help, 0};
    case PcKey::F12:
        return {KeyAction::Screenshot, 0};
    case PcKey::Q:
        // A plain Q is no action here; its letter is mapped by MapTypedChar.
        return mods.ctrl ? KeyAction{KeyAction::Quit, 0} : KeyAction{};
    case PcKey::Other:
        // Must return before the table search: the entries for ':', '.', ';' and '#' carry
        // PcKey::Other too, so an unknown key would match the first of them and send 0xB7.
        return {};
    default:
        break;
    }
    // Shift picks between two entries of one PC key: F2 gives 0xD1, Shift+F2 gives 0x8B.
    for (const SpecialKey &k : SpecialKeys())
        if (k.pcKey == key && k.withShift == mods.shift) return Device(k.code);
    return {};
}

KeyAction MapTypedChar(char32_t c) {
    // The keys that carry the digits 1-9 on the device's keypad.
    static const char kDigitKeys[] = "YZ3UVWQRS";
    // Both cases give the capital's code: 'p' and 'P' are 0x50.
    if (c >= 'a' && c <= 'z') return Device(static_cast<uint16_t>(c - 'a' + 'A'));
    // '1' takes index 0 and gives 'Y', '7' gives 'Q'. '3' gives itself, 0x33, the code the table
    // lists for "#".
    if (c >= '1' && c <= '9') return Device(static_cast<uint16_t>(kDigitKeys[c - '1']));
    if ((c >= 'A' && c <= 'Z') || c == '0' || c == ' ') return Device(static_cast<uint16_t>(c));
    if (c == '?') return {KeyAction::Help, 0};
    // typed is 0 for entries without a character; without that test a c of 0 would match the first
    // entry.
    for (const SpecialKey &k : SpecialKeys())
        if (k.typed != 0 && static_cast<char32_t>(k.typed) == c) return Device(k.code);
    return {};
}

KeyAction MapKeypadDigit(int digit) {
    if (digit < 0 || digit > 9) return {};
    // Gives the digit's own code, unlike a typed digit: keypad 1 is 0x31, typed 1 is 'Y'.
    return Device(static_cast<uint16_t>('0' + digit));
}

KeyAction MapAltKey(PcKey key, char32_t ch, KeyMods mods) {
    // The modifiers are held back because Shift chooses the form here: Alt+Shift+F2 is 0xD1 as a
    // single event, not Shift+F2's 0x8B.
    KeyAction a = MapPcKey(key, {});
    if (a.kind != KeyAction::DeviceKey && ch != 0) a = MapTypedChar(ch);
    // Window actions are dropped as well, so Alt+F1 opens no help.
    if (a.kind != KeyAction::DeviceKey) return {};
    a.form = mods.shift ? KeyAction::Single : KeyAction::Other;
    return a;
}

std::string StripLabel(const std::string &label) {
    // An F followed only by digits gets the prefix, which tells the device's "F1" from the PC's;
    // "FUNC" stays as it is.
    bool fKey = label.size() >= 2 && label[0] == 'F' &&
                label.find_first_not_of("0123456789", 1) == std::string::npos;
    return fKey ? "dev " + label : label;
}

std::string PcKeyName(const SpecialKey &k) {
    if (k.typed) return std::string("'") + k.typed + "'";
    // FKeyName is tested before use, since a std::string cannot be made from null. A key with
    // neither a character nor a known name gives "".
    std::string name = k.pcKey == PcKey::Home  ? "Home"
                       : k.pcKey == PcKey::Tab ? "Tab"
                       : FKeyName(k.pcKey)     ? FKeyName(k.pcKey)
                                               : "";
    if (name.empty()) return name;
    return k.withShift ? "Shift+" + name : name;
}

std::vector<std::string> HelpLines() {
    std::vector<std::string> lines = {
        "KEYS (any key or click closes this help)",
        "  A-Z 0 Space    the device keys of that name",
        "  1-9            the keys carrying the digit: Y Z # U V W Q R S",
        "                 (row 1 opens with 1; keypad 0-9 give the digit codes)",
        "  Esc            Esc (1), leave      Enter  Enter (13), run marked rows",
        "  P              the last row of a menu",
        "  Backspace/Del  Del (12)",
        "  Arrows         LEFT 2, UP 3, RIGHT 4, DOWN 5",
        "  Alt+key        the key as the second entry kind (16): Alt+Space stops a chamber step",
        "  Alt+Shift+key  the key as a single key event: Alt+Shift+Esc leaves the ROM grid",
    };
    const auto &keys = SpecialKeys();
    // Two entries a line; with an odd number the last stands alone.
    for (size_t i = 0; i < keys.size(); i += 2) {
        std::string line;
        for (size_t j = i; j < i + 2 && j < keys.size(); ++j) {
            char buf[64];
            // The padding makes each entry 26 characters wide, so the second column lines up.
            std::snprintf(buf, sizeof buf, "  %-9s %-6s 0x%-5X", PcKeyName(keys[j]).c_str(),
                          keys[j].label, keys[j].code);
            line += buf;
        }
        lines.push_back(line);
    }
    lines.insert(lines.end(), {
                                  "  The key strip under the screen gives every special key.",
                                  "PEN",
                                  "  Left button: pen (down, move, lift) on the screen",
                                  "  Right button or Ctrl+left: the second contact",
                                  "WINDOW",
                                  "  F1 or ?  this help       F12  screenshot (PNG)",
                                  "  Power    switches the device on when it is off",
                                  "  Ctrl+Q or closing the window ends dgsim",
                              });
    return lines;
}

} // namespace sim::window
