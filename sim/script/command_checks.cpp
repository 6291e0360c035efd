// Argument checks of the script commands.
#include "script/command_checks.h"

#include <cctype>
#include <filesystem>

#include "core/registry.h"
#include "models/input.h"
#include "script/events.h"
#include "script/suggest.h"

namespace sim::checks {

namespace {

// Casting the limit to long long drops the decimals that std::to_string would print for a double.
std::string SecondsProblem(const std::string &w) {
    return "seconds 0.." + std::to_string(static_cast<long long>(kMaxScriptSeconds)) +
           " (a year) expected, got '" + w + "'";
}

// A key the registry does not hold leaves the size at 0, and Coordinate then refuses every number,
// since none is both >= 0 and < 0.
long long ScreenSize(const Registry &keys, const char *key) {
    long long n = 0;
    if (auto v = keys.get(key)) ParseInt(*v, &n);
    return n;
}

// A pixel coordinate: an integer on the screen (0 .. size - 1).
std::string Coordinate(const std::string &w, const char *axis, long long size, int *out) {
    long long n;
    // The upper bound is exclusive: with a size of 320, 319 passes and 320 is refused. The output
    // is written only after this test, so a refused word leaves the command's field as it was.
    if (!ParseInt(w, &n) || n < 0 || n >= size)
        return std::string(axis) + " 0.." + std::to_string(size - 1) +
               " (an integer on the screen) expected, got '" + w + "'";
    *out = static_cast<int>(n);
    return {};
}

// Reads two arguments from index `at` without looking at their number, so the caller must know
// that both exist. Tap and Pen rely on the minimum counts in the command table, Single counts for
// itself. A bad x is reported before y is looked at.
std::string Point(Command &c, size_t at, const Registry &keys) {
    if (std::string e = Coordinate(c.args[at], "x", ScreenSize(keys, "screen.width"), &c.x);
        !e.empty())
        return e;
    return Coordinate(c.args[at + 1], "y", ScreenSize(keys, "screen.height"), &c.y);
}

// The touch panel reports contacts 0..9.
std::string Contact(Command &c, size_t at) {
    // The contact is optional: without it the command keeps the value its field already had.
    if (c.args.size() <= at) return {};
    long long n;
    const std::string &w = c.args[at];
    if (!ParseInt(w, &n) || n < 0 || n > 9) return "contact 0..9 expected, got '" + w + "'";
    c.contact = static_cast<int>(n);
    return {};
}

// The names offered as suggestions. A trailing '*' is cut off, so a family written as "abc.*" is
// compared with the mistyped key as "abc.".
std::vector<std::string> StateKeyNames(const Registry &keys) {
    std::vector<std::string> names = keys.names();
    for (std::string &n : names)
        if (!n.empty() && n.back() == '*') n.pop_back();
    return names;
}

// Expects the key as the first argument. It is stored before the lookup, because both the lookup
// and the message read it from the command.
std::string StateKey(Command &c, const Registry &keys) {
    c.key = c.args[0];
    if (keys.known(c.key)) return {};
    return "unknown device state key '" + c.key + "'" + DidYouMean(c.key, StateKeyNames(keys));
}

// Appends to the codes instead of replacing them, which lets Keys call it once per character. With
// deviceKey false the word goes through ParseKeyCode, the parser that BuildKeyEvent uses too.
std::string KeyCode(const std::string &w, std::vector<uint16_t> *codes, bool deviceKey = true) {
    int code;
    std::string why;
    if (!(deviceKey ? ParseDeviceKey(w, &code, &why) : ParseKeyCode(w, &code, &why))) return why;
    codes->push_back(static_cast<uint16_t>(code));
    return {};
}

// A text argument: /…/ is a regular expression.
std::string Pattern(Command &c, const std::string &w) {
    // A null regex marks a plain text. "/ab+/" compiles "ab+", while a lone "/" is too short to
    // have two delimiters and stays plain text.
    c.pattern = TextPattern{w, nullptr};
    if (w.size() < 2 || w.front() != '/' || w.back() != '/') return {};
    try {
        // Compiling here reports a bad expression as an argument error instead of an exception
        // later, and the shared pointer lets copies of the command use one compiled regex.
        c.pattern.regex = std::make_shared<const std::regex>(w.substr(1, w.size() - 2));
    } catch (const std::regex_error &e) {
        return "bad regular expression " + w + ": " + e.what();
    }
    return {};
}

// The index differs by command: 0 for wait-change, 1 after a text, 2 after a key and its value.
// The default is set first, so a missing argument means 10 seconds.
std::string Timeout(Command &c, size_t at) {
    c.seconds = 10;
    if (c.args.size() > at && !ParseSeconds(c.args[at], &c.seconds))
        return SecondsProblem(c.args[at]);
    return {};
}

} // namespace

std::string Key(Command &c, const Registry &) {
    return KeyCode(c.args[0], &c.codes);
}

// Every character is one device key.
std::string Keys(Command &c, const Registry &) {
    for (char ch : c.args[0])
        if (std::string e = KeyCode(std::string(1, ch), &c.codes); !e.empty()) return e;
    return {};
}

std::string Row(Command &c, const Registry &) {
    const std::string &w = c.args[0];
    // A word that is not exactly one character becomes 0, which the loop does not accept as a
    // match. The cast to unsigned char is needed because toupper is undefined for negative char
    // values.
    char row =
        w.size() == 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(w[0]))) : 0;
    // Collects the labels passed on the way, so that when none matches the message can list them
    // all.
    std::string rows;
    for (auto [label, key] : MenuHotkeys()) {
        if (row != 0 && label == row) {
            c.codes.push_back(static_cast<unsigned char>(key));
            return {};
        }
        rows += label;
    }
    if (rows.empty()) return "this build has no menu hotkey table";
    return "a row character (one of " + rows + ") expected, got '" + w + "'";
}

std::string Tap(Command &c, const Registry &keys) {
    if (std::string e = Point(c, 0, keys); !e.empty()) return e;
    return Contact(c, 2);
}

std::string Pen(Command &c, const Registry &keys) {
    const std::string &k = c.args[0];
    if (k != "down" && k != "move" && k != "up")
        return "pen takes down, move or up, got '" + k + "'";
    // The word was checked above, so the last branch can only mean "up".
    c.penKind = k == "down" ? kEntryPenDown : k == "move" ? kEntryPenMove : kEntryPenLift;
    if (std::string e = Point(c, 1, keys); !e.empty()) return e;
    return Contact(c, 3);
}

std::string KeyEvent(Command &c, const Registry &) {
    return BuildKeyEvent(c.args, &c.event);
}

std::string PenEvent(Command &c, const Registry &) {
    return BuildPenEvent(c.args, &c.event);
}

// The table allows 2 to 3 arguments for both forms, so the exact number is checked here: two with
// "key", three with "pen". Without this, Point could read past the end of the arguments.
std::string Single(Command &c, const Registry &keys) {
    if (c.args[0] == "key") {
        if (c.args.size() != 2) return "usage: single key CODE";
        return KeyCode(c.args[1], &c.codes, false); // an exact event, as keyevent
    }
    if (c.args[0] == "pen") {
        if (c.args.size() != 3) return "usage: single pen X Y";
        return Point(c, 1, keys);
    }
    return "single takes key or pen";
}

std::string None(Command &, const Registry &) {
    return {};
}

std::string TextWait(Command &c, const Registry &) {
    if (std::string e = Pattern(c, c.args[0]); !e.empty()) return e;
    return Timeout(c, 1);
}

std::string ChangeWait(Command &c, const Registry &) {
    return Timeout(c, 0);
}

// The value stays as text here; only the key and the timeout are checked.
std::string StateWait(Command &c, const Registry &keys) {
    if (std::string e = StateKey(c, keys); !e.empty()) return e;
    c.value = c.args[1];
    return Timeout(c, 2);
}

std::string Text(Command &c, const Registry &) {
    return Pattern(c, c.args[0]);
}

std::string Pixel(Command &c, const Registry &keys) {
    if (std::string e = Point(c, 0, keys); !e.empty()) return e;
    const std::string &w = c.args[2];
    // Both "FF8000" and "0xFF8000" are taken. The prefix is removed so that the digits can be
    // counted, then put back to make ParseInt read hexadecimal. At most six digits keep the result
    // within 0xFFFFFF.
    std::string hex = w.rfind("0x", 0) == 0 ? w.substr(2) : w;
    long long v;
    if (hex.empty() || hex.size() > 6 || !ParseInt("0x" + hex, &v))
        return "colour RRGGBB expected, got '" + w + "'";
    c.color = static_cast<uint32_t>(v);
    return {};
}

std::string State(Command &c, const Registry &keys) {
    if (std::string e = StateKey(c, keys); !e.empty()) return e;
    c.value = c.args[1];
    // Without a tolerance the value may be any text. With one, as in "4.0 ~0.05", the value itself
    // must also be a number.
    if (c.args.size() < 3) return {};
    double v, tolerance;
    if (!ParseTolerance(c.args[2], &tolerance) || !ParseDouble(c.args[1], &v))
        return "a number and ~TOLERANCE (e.g. 4.0 ~0.05) expected, got '" + c.args[1] + " " +
               c.args[2] + "'";
    c.tolerance = tolerance;
    return {};
}

std::string Screen(Command &c, const Registry &keys) {
    // The result can be ignored because File returns empty for every argument.
    File(c, keys);
    if (c.args.size() == 2 && (!ParseInt(c.args[1], &c.pixels) || c.pixels < 0))
        return "TOLERANCE is a number of pixels, got '" + c.args[1] + "'";
    return {};
}

std::string Run(Command &c, const Registry &) {
    return ParseSeconds(c.args[0], &c.seconds) ? "" : SecondsProblem(c.args[0]);
}

// A path is found from the folder of the script that names it.
std::string File(Command &c, const Registry &) {
    std::filesystem::path p = c.args[0];
    // With the folder "tests", "a.png" becomes "tests/a.png". An absolute path, or any path when
    // the folder is empty, is kept as written. Whether the file exists is not checked here.
    c.path =
        p.is_relative() && !c.dir.empty() ? (std::filesystem::path(c.dir) / p).string() : c.args[0];
    return {};
}

std::string Set(Command &c, const Registry &keys) {
    if (std::string e = StateKey(c, keys); !e.empty()) return e;
    c.value = c.args[1];
    if (keys.readOnly(c.key)) return "key " + c.key + " is read-only: it can only be expected";
    return keys.check(c.key, c.value); // the value too, before any line has run
}

std::string HangLimit(Command &c, const Registry &) {
    // Zero is refused here, although Run accepts it as a length of time.
    if (!ParseSeconds(c.args[0], &c.seconds) || c.seconds <= 0)
        return SecondsProblem(c.args[0]) + " (more than 0)";
    return {};
}

} // namespace sim::checks
