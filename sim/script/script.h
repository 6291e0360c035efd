// Scenario scripts: one command per line, driving the program like an operator.
#pragma once

#include <string>
#include <vector>

namespace sim {

class Registry;

struct Command {
    int line = 0;
    std::string name;
    std::vector<std::string> args;
    std::string text; // the line as written, for messages
};

// Splits a line into words; "double quoted" words may hold blanks and \" escapes.
// Returns false (with a message) on an unterminated quote.
bool SplitWords(const std::string &line, std::vector<std::string> *words, std::string *err);

// Parses a whole script; on error returns false with "LINE: message" in err.
// Keys named by set / expect-state must be known to the registry.
bool ParseScript(const std::string &source, const Registry &keys, std::vector<Command> *out,
                 std::string *err);

// Checks one command's shape (name and arguments); empty when it is well formed.
std::string CheckCommand(const Command &c, const Registry &keys);

// The text with control bytes written as \xNN, for messages that show what was read.
std::string Printable(const std::string &text);

// Key codes: a single character, a number (13, 0xD1) or a name (ESC, ENTER, FUNC, ...).
bool ParseKeyCode(const std::string &word, int *code);

} // namespace sim
