// Scenario script execution.
#include "script/runner.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "device.h"
#include "host/png.h"
#include "script/commands.h"
#include "script/golden.h"
#include "session.h"

namespace sim {

namespace {

// How long an expectation waits for the program to reach an input wait after a `run`.
constexpr double kSettleSeconds = 10.0;
// How long the program may run after an input before the script goes on regardless.
constexpr double kDeliverLimitSeconds = 3600.0;
// A failed wait lists the last few distinct screens it saw.
constexpr size_t kSeenKept = 6;
// The texts drawn since the last input or run that are kept for expect-drawn.
constexpr size_t kDrawnKept = 100000;

bool Is(const Command &c, CommandKind k) {
    return c.entry && c.entry->kind == k;
}

std::string SecondsText(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", s);
    return buf;
}

std::vector<uint8_t> ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

bool IsInputCommand(const std::string &n) {
    const CommandEntry *s = FindCommand(n);
    return s && s->kind == CommandKind::Input;
}

bool PushInput(Device &d, const Command &c) {
    if (!Is(c, CommandKind::Input)) return false;
    c.entry->input(d, c);
    return true;
}

std::string ApplyImmediate(Device &d, const Command &c) {
    if (!Is(c, CommandKind::Immediate)) return "not an immediate command";
    return c.entry->immediate(d, c);
}

std::string CheckExpectation(Device &d, const Command &c) {
    if (!Is(c, CommandKind::Expect) || !c.entry->expect) return "not an expectation";
    Probe p;
    p.device = &d;
    return c.entry->expect(p, c);
}

const StepRecord *FailedStep(const RunRecord &record) {
    for (auto it = record.steps.rbegin(); it != record.steps.rend(); ++it)
        if (it->outcome != StepRecord::Outcome::Passed && it->outcome != StepRecord::Outcome::Setup)
            return &*it;
    return nullptr;
}

StateList StateOf(const Device &d) {
    StateList out;
    for (const std::string &k : d.registry.names()) {
        auto v = d.registry.get(k);
        out.emplace_back(k, v ? *v : "-");
    }
    return out;
}

namespace {

class Runner {
  public:
    Runner(Session &s, const std::string &name, std::ostream &log, const RunOptions &o,
           RunRecord *record)
        : s_(s), d_(s.device()), name_(name), log_(log), opt_(o), rec_(*record) {
        previousHook_ = d_.lcd.onText;
        d_.lcd.onText = [this](const TextItem &t) {
            if (previousHook_) previousHook_(t);
            if (drawn_.size() >= kDrawnKept)
                drawn_.erase(drawn_.begin(), drawn_.begin() + kDrawnKept / 2);
            drawn_.push_back(t.text);
        };
        probe_.device = &d_;
        probe_.drawn = &drawn_;
    }
    ~Runner() { d_.lcd.onText = previousHook_; }
    Runner(const Runner &) = delete;
    Runner &operator=(const Runner &) = delete;

    ScriptResult run(const std::vector<Command> &commands) {
        uint64_t startUs = d_.clock.uptimeUs();
        ScriptSetup setup = TakeSetup(commands);
        for (size_t i = 0; i < setup.count; ++i)
            rec_.steps.push_back(Step(commands[i], StepRecord::Outcome::Setup));
        if (!opt_.setupApplied)
            for (const auto &[key, value] : setup.sets)
                if (std::string e = d_.registry.set(key, value); !e.empty()) {
                    log_ << name_ << ": " << e << "\n";
                    return rec_.result = kScriptBad;
                }
        // Only for a report: some keys' readers ask the models (a card's readiness), which
        // counts as meeting their faults.
        if (opt_.keepScreens) rec_.startState = StateOf(d_);
        stop_ = s_.runUntilIdle(); // the program starts here
        ScriptResult r = kScriptPassed;
        for (size_t i = setup.count; i < commands.size() && r == kScriptPassed; ++i) {
            cmd_ = &commands[i];
            nextIsWait_ = i + 1 < commands.size() && Is(commands[i + 1], CommandKind::Wait);
            nextIsWaitChange_ = nextIsWait_ && commands[i + 1].name == "wait-change";
            rec_.steps.push_back(Step(*cmd_, StepRecord::Outcome::Passed));
            // A wait right after an input compares with the screen before that input.
            if (i == setup.count || !Is(commands[i - 1], CommandKind::Input))
                textsBeforeInput_.reset();
            r = step(*cmd_);
            finishStep(r);
            probe_.traceFrom = d_.trace.size();
        }
        rec_.result = r;
        rec_.seconds = static_cast<double>(d_.clock.uptimeUs() - startUs) / 1e6;
        return r;
    }

  private:
    Session &s_;
    Device &d_;
    std::string name_;
    std::ostream &log_;
    const RunOptions &opt_;
    RunRecord &rec_;
    const Command *cmd_ = nullptr;
    std::vector<uint32_t> shownPixels_; // the last step screen kept, and its PNG
    int shownWidth_ = 0;
    std::vector<uint8_t> shownPng_;
    Stop stop_ = Stop::Idle;
    bool nextIsWait_ = false;
    bool nextIsWaitChange_ = false; // the one wait that compares with the screen before input
    // A wait matched: the program stays at that moment until a command lets time pass, so
    // the expectations that follow look at what the wait saw.
    bool held_ = false;
    std::function<void(const TextItem &)> previousHook_;
    std::vector<std::string> drawn_; // texts drawn since the last input or run
    Probe probe_;
    std::optional<std::string> textsBeforeInput_; // the screen's texts before the last input
    // The distinct screens the current wait saw.
    std::vector<SeenScreen> seen_;
    size_t seenCount_ = 0;
    uint64_t seenAt_ = UINT64_MAX; // the screen's text count when last looked at

    StepRecord Step(const Command &c, StepRecord::Outcome o) const {
        StepRecord st;
        st.line = c.line;
        st.text = c.text;
        st.outcome = o;
        st.where = Where(name_, c);
        return st;
    }

    [[nodiscard]] bool atInputWait() const {
        return stop_ == Stop::Idle || stop_ == Stop::Condition || stop_ == Stop::PoweredOff;
    }

    void finishStep(ScriptResult r) {
        StepRecord &st = rec_.steps.back();
        st.seconds = static_cast<double>(d_.clock.uptimeUs()) / 1e6;
        st.outcome = r == kScriptPassed ? StepRecord::Outcome::Passed
                     : r == kScriptHung ? StepRecord::Outcome::Hung
                     : r == kScriptBad  ? StepRecord::Outcome::Bad
                                        : StepRecord::Outcome::Failed;
        if (r == kScriptPassed && Is(*cmd_, CommandKind::Expect)) ++rec_.expectationsHeld;
        bool shows = Is(*cmd_, CommandKind::Input) || Is(*cmd_, CommandKind::Wait);
        if (opt_.keepScreens && (shows || r != kScriptPassed)) st.png = stepScreen();
    }

    // Many steps leave the screen as the step before did: it is compressed once.
    std::vector<uint8_t> stepScreen() {
        std::vector<uint32_t> pixels = d_.lcd.visiblePixels();
        if (pixels != shownPixels_ || d_.lcd.width() != shownWidth_) {
            shownPng_ = EncodePng(d_.lcd.width(), d_.lcd.height(), pixels);
            shownPixels_ = std::move(pixels);
            shownWidth_ = d_.lcd.width();
        }
        return shownPng_;
    }

    std::string seenText() const {
        if (seenCount_ < 2) return {};
        std::string out = "  screens seen during the wait (" + std::to_string(seenCount_) +
                          " distinct" +
                          (seenCount_ > seen_.size() ? ", the last " + std::to_string(seen_.size())
                                                     : std::string()) +
                          "):\n";
        for (const SeenScreen &s : seen_) {
            char at[48];
            std::snprintf(at, sizeof at, "  at %.3f s:\n", s.seconds);
            out += at;
            size_t start = 0;
            while (start < s.texts.size()) {
                size_t nl = s.texts.find('\n', start);
                if (nl == std::string::npos) nl = s.texts.size();
                out += "  " + s.texts.substr(start, nl - start) + "\n";
                start = nl + 1;
            }
        }
        return out;
    }

    ScriptResult fail(const std::string &why, ScriptResult result = kScriptFailed) {
        std::string text = Where(name_, *cmd_) + ": " + cmd_->text + "\n  failed: " + why + "\n" +
                           seenText() + "  visible texts:\n" + d_.lcd.describe();
        log_ << text;
        rec_.steps.back().message = text;
        return result;
    }

    // Problems of the program itself: it ended or stopped making platform calls.
    ScriptResult checkAlive() {
        if (s_.interrupted()) return kScriptFailed; // stopped by a signal: main says so
        if (stop_ == Stop::Hung)
            return fail("the program hung: no platform call for " +
                            SecondsText(static_cast<double>(s_.hangLimit.count()) / 1000) +
                            " s (last call " + s_.lastCall() + ")",
                        kScriptHung);
        if (stop_ == Stop::Finished) {
            const std::string &why = s_.device().programEnd;
            return fail(why.empty() ? "the program has ended" : "the program has ended: " + why);
        }
        return kScriptPassed;
    }

    // Lets the program reach its next input wait, unless it is at one already or a wait
    // holds it at the moment it matched.
    ScriptResult settle() {
        if (held_ || atInputWait()) return kScriptPassed;
        Wake w;
        w.deadlineUs = d_.clock.uptimeUs() + static_cast<uint64_t>(kSettleSeconds * 1e6);
        stop_ = s_.resume(w);
        return checkAlive();
    }

    // Keeps the screen if its texts differ from the last one kept.
    void noteScreen() {
        if (d_.lcd.textChanges() == seenAt_) return;
        seenAt_ = d_.lcd.textChanges();
        std::string texts = d_.lcd.describe();
        if (!seen_.empty() && seen_.back().texts == texts) return;
        ++seenCount_;
        if (seen_.size() == kSeenKept) seen_.erase(seen_.begin());
        seen_.push_back({static_cast<double>(d_.clock.uptimeUs()) / 1e6, std::move(texts)});
    }

    ScriptResult wait(const Command &c) {
        if (ScriptResult r = checkAlive(); r != kScriptPassed) return r;
        if (c.name == "wait-change")
            probe_.startTexts = textsBeforeInput_ ? *textsBeforeInput_ : d_.lcd.describe();
        WaitFor w = c.entry->wait(probe_, c);
        if ((held_ || atInputWait()) && w.holds()) return kScriptPassed;
        held_ = false;
        seen_.clear();
        seenCount_ = 0;
        seenAt_ = UINT64_MAX;
        noteScreen();
        auto holds = [this, inner = w.holds] {
            noteScreen();
            return inner();
        };
        stop_ = s_.runUntil(holds, c.seconds, w.changes);
        noteScreen();
        if (stop_ == Stop::Condition || stop_ == Stop::Seen) {
            held_ = true;
            seenCount_ = 0;
            seen_.clear();
            return kScriptPassed;
        }
        StepRecord &st = rec_.steps.back();
        st.seen = seen_;
        st.seenCount = seenCount_;
        ScriptResult r = stop_ == Stop::Deadline
                             ? fail(w.missing + " within " + SecondsText(c.seconds) + " s")
                             : checkAlive();
        seenCount_ = 0; // only this wait's failure lists them
        seen_.clear();
        return r;
    }

    ScriptResult expectScreen(const Command &c) {
        namespace fs = std::filesystem;
        fs::path golden = c.path;
        // A line read from a script file has its path found from that file's folder already.
        if (golden.is_relative() && c.dir.empty() && !opt_.baseDir.empty())
            golden = fs::path(opt_.baseDir) / golden;
        fs::path diff = fs::path(opt_.diffDir) /
                        (golden.stem().string() + ".line" + std::to_string(c.line) + ".diff.png");
        std::error_code ec;
        fs::remove(diff, ec); // a difference image left by an earlier run is not this one's
        std::string why =
            CompareWithGolden(d_.lcd, golden.string(), c.pixels, diff.string(), opt_.updateGoldens);
        if (why.empty()) return kScriptPassed;
        if (opt_.updateGoldens) return fail(why, kScriptBad);
        ScriptResult r = fail(why);
        std::vector<StepImage> &images = rec_.steps.back().images;
        if (std::vector<uint8_t> g = ReadBytes(golden.string()); !g.empty())
            images.push_back({"golden " + golden.filename().string(), std::move(g)});
        images.push_back({"the screen", stepScreen()});
        if (std::vector<uint8_t> dp = ReadBytes(diff.string()); !dp.empty())
            images.push_back({"difference (red: differing pixels)", std::move(dp)});
        return r;
    }

    ScriptResult immediate(const Command &c) {
        std::string e = c.entry->immediate(d_, c);
        if (e.empty()) return kScriptPassed;
        std::string text = Where(name_, c) + ": " + c.text + "\n  " + e + "\n";
        log_ << text;
        rec_.steps.back().message = text;
        return c.name == "set" ? kScriptBad : kScriptFailed;
    }

    ScriptResult step(const Command &c) {
        if (!c.entry) return fail("the line was not checked", kScriptBad);
        switch (c.entry->kind) {
        case CommandKind::Quit:
            s_.halt();
            stop_ = Stop::Finished;
            return kScriptPassed;
        case CommandKind::Immediate:
            return immediate(c);
        case CommandKind::Run: {
            if (ScriptResult r = checkAlive(); r != kScriptPassed) return r;
            held_ = false;
            drawn_.clear();
            stop_ = s_.runFor(c.seconds);
            return stop_ == Stop::Deadline ? kScriptPassed : checkAlive();
        }
        case CommandKind::Wait:
            return wait(c);
        case CommandKind::Input:
            return input(c);
        case CommandKind::Expect: {
            if (ScriptResult r = settle(); r != kScriptPassed) return r;
            if (c.name == "expect-screen") return expectScreen(c);
            std::string why = c.entry->expect(probe_, c);
            return why.empty() ? kScriptPassed : fail(why);
        }
        default:
            return fail("the line cannot run here", kScriptBad);
        }
    }

    ScriptResult input(const Command &c) {
        held_ = false;
        drawn_.clear();
        if (nextIsWaitChange_) textsBeforeInput_ = d_.lcd.describe();
        if (c.codes.size() > 1) { // keys TEXT: each key at its own input wait
            for (size_t i = 0; i < c.codes.size(); ++i) {
                Command one = c;
                one.codes = {c.codes[i]};
                bool last = i + 1 == c.codes.size();
                if (ScriptResult r = deliver(one, last && nextIsWait_); r != kScriptPassed)
                    return r;
            }
            return kScriptPassed;
        }
        return deliver(c, nextIsWait_);
    }

    // Before a wait the program is stopped as soon as it has taken the input, so that the
    // wait also sees screens that stand only while the input is being handled.
    ScriptResult deliver(const Command &c, bool thenWait) {
        if (ScriptResult r = settle(); r != kScriptPassed) return r;
        c.entry->input(d_, c);
        // A long test may run without waiting for input; it is left running after this.
        Wake w;
        w.untilInputTaken = thenWait;
        w.deadlineUs = d_.clock.uptimeUs() + static_cast<uint64_t>(kDeliverLimitSeconds * 1e6);
        stop_ = s_.resume(w);
        return checkAlive();
    }
};

} // namespace

ScriptResult RunScript(Session &session, const std::vector<Command> &commands,
                       const std::string &scriptName, std::ostream &log) {
    RunRecord record;
    return RunScript(session, commands, scriptName, log, RunOptions{}, &record);
}

ScriptResult RunScript(Session &session, const std::vector<Command> &commands,
                       const std::string &scriptName, std::ostream &log, const RunOptions &options,
                       RunRecord *record) {
    return Runner(session, scriptName, log, options, record).run(commands);
}

std::string Summary(const std::string &scriptName, const RunRecord &record) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", record.seconds);
    size_t run = 0;
    for (const StepRecord &s : record.steps)
        run += s.outcome == StepRecord::Outcome::Setup ? 0 : 1;
    return scriptName + ": passed: " + std::to_string(run) + " lines run, " +
           std::to_string(record.expectationsHeld) + " expectations held, " + buf +
           " s of virtual time";
}

} // namespace sim
