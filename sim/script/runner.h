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
    bool keepScreens = false;   // for reports: a PNG of the screen after each input and wait,
                                // and the state keys at the start
    bool setupApplied = false;  // the caller has applied the script's setup lines already
};

// A screen that stood during a wait: when it was first seen and its texts.
struct SeenScreen {
    double seconds = 0; // virtual uptime
    std::string texts;  // as Lcd::describe writes them
};

// A picture a failed step shows (the golden screen, the screen, their difference).
struct StepImage {
    std::string label;
    std::vector<uint8_t> png;
};

// One script line as it ran.
struct StepRecord {
    enum class Outcome { Passed, Failed, Bad, Hung, Setup };
    int line = 0;
    std::string text;
    Outcome outcome = Outcome::Passed;
    std::string message;           // why it failed, with the visible texts
    double seconds = 0;            // virtual uptime after it
    std::vector<uint8_t> png;      // the screen after it (inputs and waits, with keepScreens)
    std::string where;             // "a.dgs:3", or the include chain
    std::vector<SeenScreen> seen;  // a failed wait: the distinct screens it saw (the last few)
    size_t seenCount = 0;          // how many distinct screens it saw in all
    std::vector<StepImage> images; // a failed expect-screen: golden, screen, difference
};

using StateList = std::vector<std::pair<std::string, std::string>>;

struct RunRecord {
    ScriptResult result = kScriptPassed;
    std::vector<StepRecord> steps;
    int expectationsHeld = 0;
    double seconds = 0;        // virtual time the script let pass
    uint64_t instructions = 0; // executed by an emulated program (dgsim --elf); 0 otherwise
    StateList startState;      // every state key when the program started (with keepScreens)
};

// The last step that did not pass, or null.
const StepRecord *FailedStep(const RunRecord &record);
// Every state key and its value now.
StateList StateOf(const Device &d);

ScriptResult RunScript(Session &session, const std::vector<Command> &commands,
                       const std::string &scriptName, std::ostream &log);
ScriptResult RunScript(Session &session, const std::vector<Command> &commands,
                       const std::string &scriptName, std::ostream &log, const RunOptions &options,
                       RunRecord *record);

// "t.dgs: passed: 12 lines run, 5 expectations held, 31.2 s of virtual time"
std::string Summary(const std::string &scriptName, const RunRecord &record);

// Pushes the events of a checked input command (key, keys, row, tap, pen, keyevent,
// penevent, single, power) into the device now. Returns false if c is no input.
bool PushInput(Device &d, const Command &c);
[[nodiscard]] bool IsInputCommand(const std::string &name);

// A checked command that acts at once (set, screenshot); empty on success, else the error.
std::string ApplyImmediate(Device &d, const Command &c);

// The result of a checked expectation: empty when it holds, else what was seen instead.
// expect-screen and expect-drawn are checked by the script runner, which knows where golden
// files are and what was drawn.
std::string CheckExpectation(Device &d, const Command &c);

} // namespace sim
