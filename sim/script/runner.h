// Runs a parsed scenario script against a program session, like an operator would:
// input is delivered when the program next waits for input with an empty queue, and
// expectations are checked at such a point.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "script/script.h"

namespace sim {

class Session;
class Device;

// Also dgsim's exit statuses.
enum ScriptResult { kScriptPassed = 0, kScriptFailed = 1, kScriptBad = 2, kScriptHung = 3 };

struct RunOptions {
    std::string baseDir;        // relative golden screens are found from here (the script's folder)
    std::string diffDir = ".";  // where expect-screen writes its difference images
    bool updateGoldens = false; // expect-screen (re)writes its golden file instead
    bool keepScreens = false;   // a PNG of the screen after each input and wait (for reports)
    bool setupApplied = false;  // the caller has applied the script's setup lines already
};

// One script line as it ran.
struct StepRecord {
    enum class Outcome { Passed, Failed, Bad, Hung };
    int line = 0;
    std::string text;
    Outcome outcome = Outcome::Passed;
    std::string message;      // why it failed, with the visible texts
    double seconds = 0;       // virtual uptime after it
    std::vector<uint8_t> png; // the screen after it (inputs and waits, with keepScreens)
};

struct RunRecord {
    ScriptResult result = kScriptPassed;
    std::vector<StepRecord> steps;
    int expectationsHeld = 0;
    double seconds = 0;        // virtual time the script let pass
    uint64_t instructions = 0; // executed by an emulated program (dgsim --elf); 0 otherwise
};

ScriptResult RunScript(Session &session, const std::vector<Command> &commands,
                       const std::string &scriptName, std::ostream &log);
ScriptResult RunScript(Session &session, const std::vector<Command> &commands,
                       const std::string &scriptName, std::ostream &log, const RunOptions &options,
                       RunRecord *record);

// "t.dgs: passed: 12 lines run, 5 expectations held, 31.2 s of virtual time"
std::string Summary(const std::string &scriptName, const RunRecord &record);

// Pushes the events of an input command (key, tap, pen, keyevent, penevent, single, power)
// into the device now. keys TEXT pushes every character. Returns false if c is no input.
bool PushInput(Device &d, const Command &c);
[[nodiscard]] bool IsInputCommand(const std::string &name);

// A command that acts at once (set, screenshot); empty on success, else the error.
std::string ApplyImmediate(Device &d, const Command &c);

// The result of an expectation: empty when it holds, else what was seen instead.
// expect-screen is checked by the script runner, which knows where golden files are.
std::string CheckExpectation(Device &d, const Command &c);

} // namespace sim
