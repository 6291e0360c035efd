// Runs a parsed scenario script against a program session, like an operator would:
// input is delivered when the program next waits for input with an empty queue, and
// expectations are checked at such a point.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "script/script.h"

namespace sim {

class Session;
class Device;

enum ScriptResult { kScriptPassed = 0, kScriptFailed = 1, kScriptBad = 2 };

ScriptResult RunScript(Session &session, const std::vector<Command> &commands,
                       const std::string &scriptName, std::ostream &log);

// Pushes the events of an input command (key, tap, pen, keyevent, penevent, single, power)
// into the device now. keys TEXT pushes every character. Returns false if c is no input.
bool PushInput(Device &d, const Command &c);
[[nodiscard]] bool IsInputCommand(const std::string &name);

// A command that acts at once (set, screenshot); empty on success, else the error.
std::string ApplyImmediate(Device &d, const Command &c);

// The result of an expectation: empty when it holds, else what was seen instead.
std::string CheckExpectation(Device &d, const Command &c);

} // namespace sim
