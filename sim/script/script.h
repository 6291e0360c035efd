// Scenario scripts: one command per line, driving the program like an operator. A script is
// read into commands, and each command is checked once against the command table
// (script/commands.h), which fills in its typed arguments for the runner.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "platform/records.h"

namespace sim {

class Registry;
struct CommandEntry;

// A text argument: a part of a screen text or trace line, or a regular expression written
// /…/ that must match a part of one.
struct TextPattern {
    std::string text; // as written
    std::shared_ptr<const std::regex> regex;
    [[nodiscard]] bool matches(const std::string &s) const;
    [[nodiscard]] std::string shown() const; // "TEXT" in quotes, or /RE/
};

struct Command {
    int line = 0;
    std::string name;
    std::vector<std::string> args;
    std::string text;   // the line as written, for messages
    std::string origin; // "inc.dgs:3 (included from a.dgs:7)" for included lines, else empty
    std::string dir;    // the folder of the script that holds the line: its paths start there

    // Filled in by the check, from the command table.
    const CommandEntry *entry = nullptr;
    TextPattern pattern;         // wait-/expect- texts
    double seconds = 10;         // run, waits (their default), hang-limit
    std::vector<uint16_t> codes; // key, keys, row, single key
    int x = 0, y = 0, contact = 0;
    uint32_t penKind = 0;
    DgEvent event{};        // keyevent, penevent
    std::string key, value; // set, expect-state, wait-state
    std::optional<double> tolerance;
    uint32_t color = 0;   // expect-pixel
    long long pixels = 0; // expect-screen's tolerance
    std::string path;     // profile, screenshot, expect-screen, include
};

// The longest span of virtual time one command may let pass (run, wait-…): a year.
constexpr double kMaxScriptSeconds = 365.0 * 86400;

// Splits a line into words; "double quoted" words may hold blanks and \" escapes.
// Returns false (with a message) on an unterminated quote.
bool SplitWords(const std::string &line, std::vector<std::string> *words, std::string *err);

// Reads the lines of a script into commands without checking them; on error returns false
// with "LINE: message" in err (an unterminated quote). `dir` is the script's folder.
bool ReadScript(const std::string &source, std::vector<Command> *out, std::string *err,
                const std::string &dir = "");

// The lines at the top of a script that make the device it starts on, before the first
// other command: `profile FILE` (relative to the script's folder), `set KEY VALUE` and
// `hang-limit SECONDS`. They act before the program starts, as --profile, --set and
// --hang-limit do.
struct ScriptSetup {
    std::vector<std::string> profiles;                     // paths found from the script
    std::vector<std::pair<std::string, std::string>> sets; // in the script's order
    std::optional<double> hangLimit;
    size_t count = 0; // the first `count` commands are the setup
};
ScriptSetup TakeSetup(const std::vector<Command> &commands);

// Checks every command against the device it will run on (state keys, screen size) and
// fills in its typed arguments; on error returns false with "LINE: message" in err.
bool CheckScript(std::vector<Command> &commands, const Registry &keys, std::string *err);

// ReadScript and CheckScript in one.
bool ParseScript(const std::string &source, const Registry &keys, std::vector<Command> *out,
                 std::string *err);

// Checks one command's shape (name and arguments) and fills in its typed arguments; empty
// when it is well formed. `setup` tells whether it stands among the setup lines at the top.
std::string CheckCommand(Command &c, const Registry &keys, bool setup = false);

// Where a command stands, for messages: "NAME:LINE", or its include chain.
std::string Where(const std::string &scriptName, const Command &c);

// The text with control bytes written as \xNN, for messages that show what was read.
std::string Printable(const std::string &text);

// Key codes of exact events (keyevent, single key): a character (its code), a number (13,
// 0xD1) or a name in any case (ESC, Enter, func, ...). On a bad word, *why (if given) says
// what is wrong, with the nearest name.
bool ParseKeyCode(const std::string &word, int *code, std::string *why = nullptr);
// A key the operator presses (key, keys): as ParseKeyCode, but a character must be one the
// device has a key for (A-Z, 0-9, a space); *why says what to write instead.
bool ParseDeviceKey(const std::string &word, int *code, std::string *why = nullptr);
// The key names and their codes, in the order the docs list them.
const std::vector<std::pair<std::string, int>> &KeyNames();
// A span of virtual time: a finite number of seconds, 0..kMaxScriptSeconds.
bool ParseSeconds(const std::string &word, double *seconds);
// "~0.05" after an expected number: how far the value may lie from it.
bool ParseTolerance(const std::string &word, double *tolerance);

// The menus' hotkeys: the row character (1-9, A-E) and the key that chooses that row. The
// program's own table is handed in by whoever links the program (dgsim, the tests), so that
// `row C` presses what the menus read.
void SetMenuHotkeys(const std::vector<std::pair<char, char>> &rows);
const std::vector<std::pair<char, char>> &MenuHotkeys();

// Every command name a script may use.
const std::vector<std::string> &CommandNames();

} // namespace sim
