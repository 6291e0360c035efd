// Scenario scripts: one command per line, driving the program like an operator.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

class Registry;

struct Command {
    int line = 0;
    std::string name;
    std::vector<std::string> args;
    std::string text; // the line as written, for messages
};

// The longest span of virtual time one command may let pass (run, wait-…): a day.
constexpr double kMaxScriptSeconds = 86400;

// Splits a line into words; "double quoted" words may hold blanks and \" escapes.
// Returns false (with a message) on an unterminated quote.
bool SplitWords(const std::string &line, std::vector<std::string> *words, std::string *err);

// Reads the lines of a script into commands without checking them; on error returns false
// with "LINE: message" in err (an unterminated quote).
bool ReadScript(const std::string &source, std::vector<Command> *out, std::string *err);

// The lines at the top of a script that make the device it starts on, before the first
// other command: `profile FILE` (relative to the script's folder), `set KEY VALUE` and
// `hang-limit SECONDS`. They act before the program starts, as --profile, --set and
// --hang-limit do.
struct ScriptSetup {
    std::vector<std::string> profiles;                     // as written
    std::vector<std::pair<std::string, std::string>> sets; // in the script's order
    std::optional<double> hangLimit;
    size_t count = 0; // the first `count` commands are the setup
};
ScriptSetup TakeSetup(const std::vector<Command> &commands);

// Checks every command against the device it will run on (state keys, screen size); on
// error returns false with "LINE: message" in err.
bool CheckScript(const std::vector<Command> &commands, const Registry &keys, std::string *err);

// ReadScript and CheckScript in one.
bool ParseScript(const std::string &source, const Registry &keys, std::vector<Command> *out,
                 std::string *err);

// Checks one command's shape (name and arguments); empty when it is well formed.
// `setup` tells whether it stands among the setup lines at the top.
std::string CheckCommand(const Command &c, const Registry &keys, bool setup = false);

// Key codes: a single character, a number (13, 0xD1) or a name (ESC, ENTER, FUNC, ...).
bool ParseKeyCode(const std::string &word, int *code);
// A span of virtual time: a finite number of seconds, 0..kMaxScriptSeconds.
bool ParseSeconds(const std::string &word, double *seconds);
// "~0.05" after an expected number: how far the value may lie from it.
bool ParseTolerance(const std::string &word, double *tolerance);

// Every command name a script may use.
const std::vector<std::string> &CommandNames();

} // namespace sim
