// The script command table.
#include "script/commands.h"

#include <algorithm>

#include "script/command_actions.h"
#include "script/command_checks.h"

namespace sim {

namespace {

using K = CommandKind;
namespace c = checks;
namespace a = actions;

// Builds an entry whose action pushes input; such commands are also open to the live console. The
// initialisers here and in the next two helpers are positional, so a change in the order of
// CommandEntry's fields must be followed in all three and in the entries written out by hand.
CommandEntry Input(const char *name, const char *usage, const char *help, size_t lo, size_t hi,
                   std::string (*check)(Command &, const Registry &),
                   void (*push)(Device &, const Command &)) {
    return {name, K::Input, usage, help, lo, hi, true, check, push};
}

// The two null pointers skip the input and expect slots, so that the function lands in the wait
// slot. Waits are not offered on the live console.
CommandEntry Wait(const char *name, const char *usage, const char *help, size_t lo, size_t hi,
                  std::string (*check)(Command &, const Registry &),
                  WaitFor (*wait)(const Probe &, const Command &)) {
    return {name, K::Wait, usage, help, lo, hi, false, check, nullptr, nullptr, wait};
}

// One null pointer skips the input slot. An expectation can be typed live unless the caller passes
// false, as expect-drawn does.
CommandEntry Expect(const char *name, const char *usage, const char *help, size_t lo, size_t hi,
                    std::string (*check)(Command &, const Registry &),
                    std::string (*expect)(const Probe &, const Command &), bool live = true) {
    return {name, K::Expect, usage, help, lo, hi, live, check, nullptr, expect};
}

// The order of the entries is the order in the console's help and in the docs. Commands share an
// action when their checks fill the same fields: key, keys and row all leave codes for a::Key, and
// keyevent and penevent both leave a built event for a::Event. The argument limits matter to the
// checks, many of which index the arguments without testing how many there are. expect-screen,
// run, quit and the setup and include lines have no action function here.
std::vector<CommandEntry> MakeTable() {
    return {
        Input("key", "K",
              "one key press: a device key character (A-Z, 0-9, space), a number (13, 0xD1) or "
              "a key name in any case (ESC, Enter, FUNC, ...)",
              1, 1, c::Key, a::Key),
        Input("keys", "TEXT", "one key press per character, each at the next input wait", 1, 1,
              c::Keys, a::Key),
        Input("row", "C",
              "press the hotkey of the menu row labelled C (1-9, A-E, P): `row 2` presses Z", 1, 1,
              c::Row, a::Key),
        Input("tap", "X Y [CONTACT]", "pen down, then pen lift, at (X, Y); CONTACT 0..9", 2, 3,
              c::Tap, a::Tap),
        Input("pen", "down|move|up X Y [CONTACT]", "one pen event", 3, 4, c::Pen, a::Pen),
        Input("keyevent", "KIND:CODE ...",
              "one grouped key event with exactly these entries; KIND press (0x100000), other "
              "(16) or a number",
              1, 255, c::KeyEvent, a::Event),
        Input("penevent", "KIND:X,Y[@CONTACT] ...",
              "one grouped pen event; KIND down (1), move (2), up (8) or a number", 1, 255,
              c::PenEvent, a::Event),
        Input("single", "key CODE | pen X Y", "a single (ungrouped) key or pen event", 2, 3,
              c::Single, a::Single),
        Input("power", "", "press the power button: switches on a device that is off", 0, 0,
              c::None, a::Power),
        Wait("wait-text", "TEXT [SECONDS]",
             "let the program run until TEXT is on the screen; fails after SECONDS (default 10) of "
             "virtual time",
             1, 2, c::TextWait, a::WaitText),
        Wait("wait-no-text", "TEXT [SECONDS]", "until no text on the screen holds TEXT", 1, 2,
             c::TextWait, a::WaitNoText),
        Wait("wait-change", "[SECONDS]", "until the screen's texts differ from when it began", 0, 1,
             c::ChangeWait, a::WaitChange),
        Wait("wait-drawn", "TEXT [SECONDS]",
             "until a text holding TEXT has been drawn since the last input or run, even if it "
             "was drawn over at once",
             1, 2, c::TextWait, a::WaitDrawn),
        Wait("wait-trace", "TEXT [SECONDS]",
             "until a debug-port line written after the previous command holds TEXT", 1, 2,
             c::TextWait, a::WaitTrace),
        Wait("wait-state", "KEY VALUE [SECONDS]", "until the state key has this value", 2, 3,
             c::StateWait, a::WaitState),
        Expect("expect-text", "TEXT", "TEXT is part of a text on the screen", 1, 1, c::Text,
               a::ExpectText),
        Expect("expect-no-text", "TEXT", "no text on the screen holds TEXT", 1, 1, c::Text,
               a::ExpectNoText),
        Expect("expect-drawn", "TEXT",
               "a text holding TEXT was drawn since the last input or run, even if drawn over", 1,
               1, c::Text, a::ExpectDrawn, false),
        Expect("expect-pixel", "X Y RRGGBB",
               "the pixel has this colour (black while the LCD is off)", 3, 3, c::Pixel,
               a::ExpectPixel),
        Expect("expect-trace", "TEXT", "a debug-port line so far holds TEXT", 1, 1, c::Text,
               a::ExpectTrace),
        Expect("expect-no-trace", "TEXT", "no debug-port line so far holds TEXT", 1, 1, c::Text,
               a::ExpectNoTrace),
        Expect("expect-state", "KEY VALUE [~TOLERANCE]",
               "the state key has this value; with ~TOLERANCE a number within that distance", 2, 3,
               c::State, a::ExpectState),
        {"expect-screen", K::Expect, "FILE.png [TOLERANCE]",
         "the screen as a person sees it equals the golden PNG FILE, at most TOLERANCE pixels "
         "apart (default 0); a mismatch writes a difference image into the --report folder "
         "(else the current folder); --update-goldens (re)writes FILE",
         1, 2, false, c::Screen},
        {"run", K::Run, "SECONDS", "let SECONDS of virtual time pass; input waits pass by", 1, 1,
         false, c::Run},
        {"screenshot", K::Immediate, "FILE", "save a PNG of the screen now", 1, 1, true, c::File,
         nullptr, nullptr, nullptr, a::Screenshot},
        {"set", K::Immediate, "KEY VALUE",
         "change device state (among the setup lines: before the program starts)", 2, 2, true,
         c::Set, nullptr, nullptr, nullptr, a::Set},
        {"quit", K::Quit, "", "stop the program; the rest of the script is not run", 0, 0, true,
         c::None},
        {"profile", K::Setup, "FILE", "setup line: load a device profile before the program starts",
         1, 1, false, c::File},
        {"hang-limit", K::Setup, "SECONDS",
         "setup line: as --hang-limit (the option wins when given)", 1, 1, false, c::HangLimit},
        {"include", K::Include, "FILE",
         "the lines of the script FILE in place of this line (includes may nest; a cycle is "
         "refused)",
         1, 1, false, c::File},
    };
}

// The space is added only when there are arguments: "tap" gives "tap X Y [CONTACT]", while "power"
// stays "power". A command without arguments therefore needs an empty usage string, not a null
// pointer, which would be dereferenced here.
std::string Usage(const CommandEntry &s) {
    return std::string(s.name) + (*s.usage ? " " : "") + s.usage;
}

} // namespace

// Built on the first call and kept until the program ends. The vector is const, so its entries do
// not move and pointers to them stay valid.
const std::vector<CommandEntry> &CommandTable() {
    static const std::vector<CommandEntry> table = MakeTable();
    return table;
}

// Returns a pointer into the static table, which the caller must not delete, or null when no entry
// has the name. The comparison is exact, including case, and the first match wins, so a second
// entry with the same name could not be reached through here.
const CommandEntry *FindCommand(const std::string &name) {
    const auto &t = CommandTable();
    auto it =
        std::find_if(t.begin(), t.end(), [&](const CommandEntry &s) { return s.name == name; });
    return it == t.end() ? nullptr : &*it;
}

const std::vector<std::string> &CommandNames() {
    // The lambda is called at once and runs a single time, so later calls return the same vector
    // without walking the table again.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const CommandEntry &s : CommandTable())
            n.emplace_back(s.name);
        return n;
    }();
    return names;
}

std::string CommandUsage(const CommandEntry &s) {
    return Usage(s);
}

// Skips the entries that are not live, such as the waits and the setup lines. The usage stands on
// one line and the help is indented below it.
std::string LiveHelp() {
    std::string out = "Commands (as in scenario scripts, acting at once):\n";
    for (const CommandEntry &s : CommandTable())
        if (s.live) out += "  " + Usage(s) + "\n      " + s.help + "\n";
    // `get` and `help` have no entry in the table, so their lines are written by hand and must be
    // kept up to date here.
    out += "  get KEY\n      print a state key's value\n"
           "  help, quit (the end of input ends a headless run)\n"
           "Expectations are answered yes or no.\n";
    return out;
}

std::string CommandsMarkdown() {
    std::string out = "| Command | Meaning |\n|---|---|\n";
    for (const CommandEntry &s : CommandTable()) {
        // A '|' would end the table cell even inside backquotes, so "pen down|move|up X Y" is
        // written with "\|" in place of each bar. Only the usage is escaped: a help text goes in
        // as it is and should contain no '|'.
        std::string usage = Usage(s);
        std::string escaped;
        for (char ch : usage)
            escaped += ch == '|' ? std::string("\\|") : std::string(1, ch);
        out += "| `" + escaped + "` | " + s.help + " |\n";
    }
    return out;
}

} // namespace sim
