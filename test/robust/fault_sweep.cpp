// Fault sweep over one scenario script: the run without faults, then the 1st, 2nd, ...
// allocation failing until none fails, then each fault key in turn. After every run:
//   - no crash and no sanitizer report (either ends this process: the last "run" line names
//     the case);
//   - no leaked heap block: the program is led back to the main menu with ESC, where it
//     holds no block, and no block was freed twice or never allocated;
//   - the factory block byte-identical to the start, or to the end of the fault-free run
//     when the scenario writes it on purpose;
//   - a fault not counted as met that changes the outcome is a finding: every model counts
//     the faults that take effect (NoteFaultFired);
//   - no failure reported as OK: a run whose fault took effect and that still passes a
//     scenario written for a sound device must show a failure (failure_shown.h) that the
//     fault-free run did not show. Not findings, and counted apart: a fault the program is
//     built to absorb (kAbsorbed, each with its reason), one met only by the menus' display
//     readers (display_readers.h), and one met only after actions whose check the scenario's
//     own fault fails already (MetOnlyWhereFailing).
//
//   fault_sweep SCRIPT [--long]
// --long also fails counter faults (fault.tad_read ...) at their 1st, 2nd, ... call until
// the fault is no longer met, and sets every pair of fault keys together.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/registry.h"
#include "device.h"
#include "display_readers.h"
#include "failure_shown.h"
#include "faults.h"
#include "host/profile.h"
#include "program/hotkeys.h"
#include "run_setup.h"
#include "script/runner.h"
#include "script/script.h"
#include "session.h"

namespace {

struct Scenario {
    std::string name, dir, text;
    double hangSeconds = 10; // dgsim's default
    sim::ScriptResult expected = sim::kScriptPassed;
};

struct Outcome {
    sim::ScriptResult result = sim::kScriptPassed;
    uint64_t fired = 0;       // faults that took effect during the run
    uint64_t allocations = 0; // heap allocations the run made
    bool leakChecked = false; // the program came back to the main menu
    std::array<uint8_t, sim::FactoryBlock::kSize> blockBefore{}, blockAfter{};
    // Failures the program showed during the run and on the way back to the main menu,
    // each with how often it was drawn.
    std::map<std::string, uint64_t> failuresShown;
    // The fault was met outside the menus' display readers and the fallbacks of kAbsorbed
    // (where a result may depend on it), at these virtual times.
    bool metBeyondDisplay = false;
    bool metInFallback = false;                 // met where a kAbsorbed entry's function absorbs it
    std::vector<uint64_t> metAtUs, failureAtUs; // and when a failure was drawn
    // When each input line of the script was given: an operator's action starts a check,
    // and its outcome is shown before the next action.
    std::vector<uint64_t> inputsUs;
    std::string log;
    std::vector<std::string> findings;
};

// Faults the program is built to absorb: with these the scenario still passes, rightly.
// "*" stands for any scenario or value; `where` (a function of the program) limits the entry
// to the fault met inside that function, null to the fault met anywhere.
struct Absorbed {
    const char *scenario, *key, *value, *where, *why;
};
const Absorbed kAbsorbed[] = {
    {"*", "fault.tad_read", "*", "DgWriteSerialNo",
     "a failed read of the factory block is read again before the serial number is written"},
    {"*", "fault.tad_read", "*", "DgLcdFreqInit",
     "a failed read of the factory block is read again for the frame rate"},
    {"*", "fault.alloc", "*", "DgMenuMergePreset",
     "a failed merge of a group's rows with the card rows shows the group's own rows alone"},
    {"*", "fault.led_open", "1", nullptr,
     "the LED test passes whatever the indicator does: the operator watches the lamps"},
    {"version_info.dgs", "fault.touch_dead", "1", nullptr,
     "the scenario checks that taps are ignored"},
};

bool Matches(const Absorbed &a, const std::string &scenario, const std::string &key,
             const std::string &value) {
    auto any = [](const char *pattern, const std::string &v) {
        return std::string(pattern) == "*" || v == pattern;
    };
    return any(a.scenario, scenario) && key == a.key && any(a.value, value);
}

// The fault is absorbed wherever it is met.
bool IsAbsorbed(const std::string &scenario, const std::string &key, const std::string &value) {
    for (const Absorbed &a : kAbsorbed)
        if (!a.where && Matches(a, scenario, key, value)) return true;
    return false;
}

// The fault, met here (on the program's stack now), is absorbed by a fallback of the program.
bool AbsorbedHere(const std::string &scenario, const std::string &key, const std::string &value) {
    for (const Absorbed &a : kAbsorbed)
        if (a.where && Matches(a, scenario, key, value) && robust::StackRunsThrough(a.where))
            return true;
    return false;
}

// Where a fault is met and where a failure is drawn, in virtual time; kept short for the
// faults met millions of times (a RAM test reads every word).
void NoteTime(std::vector<uint64_t> *times, uint64_t us) {
    if (!times->empty() && times->back() == us) return;
    if (times->size() < 4096)
        times->push_back(us);
    else
        times->back() = us;
}

// How many of the operator's actions (script input lines) were given by a virtual time:
// what the program does between two actions belongs to the one before (the program runs
// only after an input is given, so a time equal to an input's is after it).
std::set<size_t> ActionsBefore(const std::vector<uint64_t> &inputsUs,
                               const std::vector<uint64_t> &times) {
    std::set<size_t> actions;
    for (uint64_t us : times)
        actions.insert(static_cast<size_t>(std::upper_bound(inputsUs.begin(), inputsUs.end(), us) -
                                           inputsUs.begin()));
    return actions;
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void LoadScenario(const std::string &path, Scenario *s) {
    s->name = path.substr(path.find_last_of('/') + 1);
    s->dir = path.substr(0, path.find_last_of('/'));
    s->text = ReadFile(path);
    if (s->name.find(".fail.") != std::string::npos) s->expected = sim::kScriptFailed;
}

bool AtMainMenu(sim::Device &d) {
    return d.lcd.showsText("DIAGNOSTIC") && d.lcd.showsText("1.L/B TEST");
}

// Leads the program back to the main menu; false when it does not get there.
bool BackToMainMenu(sim::Session &s) {
    sim::Device &d = s.device();
    for (int i = 0; i < 12 && !AtMainMenu(d); ++i) {
        if (!d.power.on) d.power.buttonPressed = true;
        d.input.push(sim::Input::KeyPress(1)); // ESC leaves a screen
        sim::Wake w;
        w.deadlineUs = d.clock.uptimeUs() + 30000000; // a test may finish its step first
        sim::Stop stop = s.resume(w);
        if (stop == sim::Stop::Hung || stop == sim::Stop::Finished) return false;
    }
    return AtMainMenu(d);
}

Outcome RunOnce(const Scenario &sc, const std::vector<std::pair<std::string, std::string>> &faults,
                const std::optional<std::array<uint8_t, 512>> &writtenBlock) {
    Outcome o;
    sim::Device d;
    std::vector<sim::Command> commands;
    std::string err;
    if (!sim::ReadScript(sc.text, &commands, &err)) {
        o.findings.push_back("script: " + err);
        return o;
    }
    for (sim::Command &c : commands)
        c.dir = sc.dir; // its paths start in its folder, as dgsim finds them
    sim::AnchorScriptPaths(&commands, d.registry, sc.dir);
    // The script's own setup lines, then the faults as dgsim's --set: the same setup as dgsim.
    sim::ScriptSetup setup = sim::TakeSetup(commands);
    sim::RunSetup rs = sim::SetupOfScript(setup);
    rs.sets.insert(rs.sets.end(), faults.begin(), faults.end());
    if (std::string e = sim::ConfigureRun(d, rs); !e.empty()) {
        o.findings.push_back("setup: " + e);
        return o;
    }
    if (!sim::CheckScript(commands, d.registry, &err)) {
        o.findings.push_back("script: " + err);
        return o;
    }
    o.blockBefore = d.tad.bytes;
    d.lcd.onText = [&o, &d](const sim::TextItem &t) {
        if (std::string f = robust::FailureShown(t); !f.empty()) {
            ++o.failuresShown[f];
            NoteTime(&o.failureAtUs, d.clock.uptimeUs());
        }
    };
    std::map<std::string, std::string> faultValues(faults.begin(), faults.end());
    uint64_t looks = 0; // stacks looked at; past a bound every firing counts as met
    sim::SetFaultObserver([&, faultValues](const char *key) {
        auto f = faultValues.find(key);
        if (f == faultValues.end()) return;
        if (++looks < 10000) {
            if (robust::InDisplayReader()) return;
            if (AbsorbedHere(sc.name, f->first, f->second)) {
                o.metInFallback = true;
                return;
            }
        }
        o.metBeyondDisplay = true;
        NoteTime(&o.metAtUs, d.clock.uptimeUs());
    });
    uint64_t firedBefore = 0;
    for (const auto &f : faults)
        firedBefore += sim::FaultsFired(f.first);
    std::ostringstream log;
    {
        sim::Session session(d);
        double hang = setup.hangLimit ? *setup.hangLimit : sc.hangSeconds;
        session.hangLimit = std::chrono::milliseconds(static_cast<long long>(hang * 1000));
        sim::StartProgram(session);
        sim::RunOptions ro;
        ro.baseDir = sc.dir;
        ro.setupApplied = true;
        sim::RunRecord record;
        o.result = sim::RunScript(session, commands, sc.name, log, ro, &record);
        for (const sim::StepRecord &st : record.steps)
            if (sim::IsInputCommand(st.text.substr(0, st.text.find(' '))))
                o.inputsUs.push_back(static_cast<uint64_t>(std::llround(st.seconds * 1e6)));
        for (const auto &f : faults)
            o.fired += sim::FaultsFired(f.first);
        o.fired -= firedBefore;
        if (session.lastStop() == sim::Stop::Hung) {
            // A hung program thread cannot be stopped, and it uses this device.
            std::cerr << "FINDING: the program hung\n" << log.str();
            std::_Exit(1);
        }
        if (session.lastStop() != sim::Stop::Finished) {
            for (const auto &[k, v] : faults) // the fault must not hit the way back
                (void)d.registry.set(k, k == "fault.ram_stuck" ? "none" : "0");
            o.allocations = d.heap.allocations();
            o.leakChecked = BackToMainMenu(session);
            if (o.leakChecked && d.heap.liveBlocks() != 0)
                o.findings.push_back("leak: " + std::to_string(d.heap.liveBlocks()) +
                                     " heap block(s) held at the main menu");
        }
        session.halt();
    }
    d.lcd.onText = nullptr;
    sim::SetFaultObserver(nullptr);
    if (d.heap.badFrees() != 0)
        o.findings.push_back(std::to_string(d.heap.badFrees()) + " free(s) of unknown blocks");

    o.blockAfter = d.tad.bytes;
    if (o.blockAfter != o.blockBefore && (!writtenBlock || o.blockAfter != *writtenBlock))
        o.findings.push_back("the factory block changed");
    o.log = log.str();
    return o;
}

// The values each fault key is tried with: counters fail the next call, and every call;
// on/off faults are switched on; others have a value of their own.
std::vector<std::string> ValuesOf(const std::string &key, sim::Registry &r) {
    if (key == "fault.ram_stuck") return {"0x30000000-0x30800000:0x0001=0x0001"};
    if (r.check(key, "-1").empty()) return {"1", "-1"};
    if (r.check(key, "1").empty()) return {"1"};
    return {};
}

// The declared faults (sim/faults.h) by name.
std::vector<std::string> SortedFaultKeys() {
    std::vector<std::string> keys;
    for (const sim::Fault *f : sim::DeclaredFaults())
        keys.emplace_back(f->key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

class Sweep {
  public:
    explicit Sweep(const Scenario &sc) : sc_(sc) {}

    int run(bool longMode) {
        Outcome base = RunOnce(sc_, {}, std::nullopt);
        // What the fault-free run does to the factory block, it does on purpose.
        std::erase(base.findings, std::string("the factory block changed"));
        report({}, base);
        if (base.result != sc_.expected)
            finding({}, "the fault-free run does not give the expected result");
        result_ = base.result;
        baseFailures_ = base.failuresShown;
        baseFailActions_ = ActionsBefore(base.inputsUs, base.failureAtUs);
        if (base.blockAfter != base.blockBefore) written_ = base.blockAfter;
        // The 1st, 2nd, ... allocation fails, until no allocation fails. The quick mode
        // takes the first kQuickAllocs and as many more spread evenly over the rest.
        const uint64_t all = base.allocations;
        uint64_t step = !longMode && all > 2 * kQuickAllocs ? all / kQuickAllocs : 1;
        for (uint64_t n = 1; n <= all + 1; n += n < kQuickAllocs ? 1 : step) {
            Outcome o = one({{"fault.alloc", std::to_string(n)}});
            if (o.fired == 0 && n > all) break;
        }
        sim::Device probe;
        std::vector<std::pair<std::string, std::string>> faults;
        for (const std::string &key : SortedFaultKeys()) {
            if (key == sim::kFaultAlloc.key) continue;
            // fault.hang stops the program for good: the hang report has its own scenario.
            if (key == "fault.hang") continue;
            // A scenario that sets a fault itself tests it already.
            if (sc_.text.find(key) != std::string::npos) continue;
            for (const std::string &v : ValuesOf(key, probe.registry))
                faults.emplace_back(key, v);
            if (longMode && probe.registry.check(key, "-1").empty())
                for (long long n = 2; n < 1000; ++n)
                    if (one({{key, std::to_string(n)}}).fired == 0) break;
        }
        for (const auto &f : faults)
            one({f});
        if (longMode)
            for (size_t i = 0; i < faults.size(); ++i)
                for (size_t j = i + 1; j < faults.size(); ++j)
                    if (faults[i].first != faults[j].first) one({faults[i], faults[j]});
        std::cout << sc_.name << ": " << runs_ << " runs (" << base.allocations
                  << " allocations in the fault-free run), " << findings_ << " finding(s), "
                  << absorbed_ << " absorbed by design, " << displayOnly_
                  << " met only by the menus' display readers, " << alreadyFailing_
                  << " met only where the scenario's own failure is shown; " << unchecked_
                  << " run(s) did not come back to the main menu for the leak check\n";
        return findings_ == 0 ? 0 : 1;
    }

  private:
    const Scenario &sc_;
    sim::ScriptResult result_ = sim::kScriptPassed;
    std::optional<std::array<uint8_t, 512>> written_;
    std::map<std::string, uint64_t> baseFailures_; // what the fault-free run showed
    std::set<size_t> baseFailActions_;             // and after which action
    int runs_ = 0, findings_ = 0, unchecked_ = 0, absorbed_ = 0, displayOnly_ = 0;
    int alreadyFailing_ = 0;
    static constexpr uint64_t kQuickAllocs = 32;

    static std::string Describe(const std::vector<std::pair<std::string, std::string>> &faults) {
        std::string s;
        for (const auto &[k, v] : faults)
            s += (s.empty() ? "" : " ") + k + "=" + v;
        return s.empty() ? "no fault" : s;
    }

    void finding(const std::vector<std::pair<std::string, std::string>> &faults,
                 const std::string &what) {
        ++findings_;
        std::cout << "FINDING " << sc_.name << " [" << Describe(faults) << "]: " << what << "\n";
    }

    void report(const std::vector<std::pair<std::string, std::string>> &faults, const Outcome &o) {
        ++runs_;
        if (!o.leakChecked) ++unchecked_;
        for (const std::string &f : o.findings)
            finding(faults, f);
        if (!o.findings.empty()) std::cout << o.log;
    }

    // After every action where the fault was met, a failure is shown, in this run and in
    // the fault-free one: the fault landed in a check that the scenario's own fault fails
    // already (a second cause of the same NG), and the program reported that check failed.
    [[nodiscard]] bool MetOnlyWhereFailing(const Outcome &o) const {
        std::set<size_t> shown = ActionsBefore(o.inputsUs, o.failureAtUs);
        for (size_t action : ActionsBefore(o.inputsUs, o.metAtUs))
            if (!shown.count(action) || !baseFailActions_.count(action)) return false;
        return !o.metAtUs.empty();
    }

    // The failures a run showed, for a finding: " (showed: "NG" x2, ...)".
    static std::string Listed(const std::map<std::string, uint64_t> &shown) {
        std::string s;
        for (const auto &[text, n] : shown)
            s += (s.empty() ? "" : ", ") + ("\"" + text + "\" x" + std::to_string(n));
        return s.empty() ? "" : " (showed: " + s + ")";
    }

    // The program showed a failure the fault-free run did not (or more often): the fault
    // was reported to the operator.
    [[nodiscard]] bool ShowedNewFailure(const Outcome &o) const {
        for (const auto &[text, n] : o.failuresShown) {
            auto base = baseFailures_.find(text);
            if (base == baseFailures_.end() || n > base->second) return true;
        }
        return false;
    }

    Outcome one(const std::vector<std::pair<std::string, std::string>> &faults) {
        std::cout << "run " << sc_.name << " [" << Describe(faults) << "]" << std::endl;
        Outcome o = RunOnce(sc_, faults, written_);
        report(faults, o);
        bool absorbed = true;
        for (const auto &[k, v] : faults)
            absorbed = absorbed && IsAbsorbed(sc_.name, k, v);
        if (o.fired == 0 && o.result != result_) {
            // Every model counts its faults: one that changed the run was met.
            finding(faults, "the fault was not counted as met, yet the outcome changed");
        } else if (o.fired > 0 && sc_.expected == sim::kScriptPassed &&
                   o.result == sim::kScriptPassed && !ShowedNewFailure(o)) {
            if (absorbed || (o.metInFallback && !o.metBeyondDisplay))
                ++absorbed_;
            else if (!o.metBeyondDisplay)
                ++displayOnly_;
            else if (MetOnlyWhereFailing(o))
                ++alreadyFailing_;
            else
                finding(faults, "the fault took effect " + std::to_string(o.fired) +
                                    " time(s), the scenario passed and the program showed no "
                                    "failure beyond the fault-free run's" +
                                    Listed(o.failuresShown));
        }
        return o;
    }
};

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::cerr << "usage: fault_sweep SCRIPT [--long]\n";
        return 2;
    }
    sim::UseProgramHotkeys(); // `row C`, as dgsim reads it
    Scenario sc;
    LoadScenario(argv[1], &sc);
    if (sc.text.find("fault.hang") != std::string::npos) {
        std::cout << sc.name << ": skipped (it hangs the program on purpose)\n";
        return 0;
    }
    bool longMode = argc > 2 && std::string(argv[2]) == "--long";
    return Sweep(sc).run(longMode);
}
