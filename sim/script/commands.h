// The script command table: one entry per command, from which the names, the checks, the
// dispatch of the runner and the live console, the console's help and the docs' table of
// commands are all made.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "script/script.h"

namespace sim {

class Device;

enum class CommandKind {
    Input,     // reaches the program as input at its next input wait
    Wait,      // lets the program run until something holds
    Expect,    // checks the device now
    Run,       // lets virtual time pass
    Immediate, // acts on the device at once (set, screenshot)
    Setup,     // only at the top: makes the device before the program starts
    Include,   // replaced by another script's lines when the script is read
    Quit,
};

// What an expectation or wait looks at besides the device: the texts drawn since the
// previous command and the first trace line the command may look at.
struct Probe {
    Device *device = nullptr;
    const std::vector<std::string> *drawn = nullptr;
    size_t traceFrom = 0;
    std::string startTexts; // the screen's texts when the command began (wait-change)
};

// What a wait-… command waits for.
struct WaitFor {
    std::function<bool()> holds;
    std::function<uint64_t()> changes; // when set, holds() can change only when this moves
    std::string missing;               // "the screen did not show …"
};

struct CommandEntry {
    const char *name;
    CommandKind kind;
    const char *usage; // the arguments, as the docs and messages write them
    const char *help;  // one line for the console's help and the docs
    size_t minArgs, maxArgs;
    bool live; // also typed on the live console
    // Checks the arguments and fills the command's typed fields; empty when well formed.
    std::string (*check)(Command &c, const Registry &keys);
    // The action, by kind (the others are carried out by the runner itself).
    void (*input)(Device &d, const Command &c) = nullptr;
    std::string (*expect)(const Probe &p, const Command &c) = nullptr; // empty: it holds
    WaitFor (*wait)(const Probe &p, const Command &c) = nullptr;
    std::string (*immediate)(Device &d, const Command &c) = nullptr; // empty: done
};

const std::vector<CommandEntry> &CommandTable();
const CommandEntry *FindCommand(const std::string &name);
// "wait-text TEXT [SECONDS]"
std::string CommandUsage(const CommandEntry &s);

// The live console's help, from the table.
std::string LiveHelp();
// The docs' table of commands (Markdown), from the table.
std::string CommandsMarkdown();

} // namespace sim
