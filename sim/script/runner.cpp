// Scenario script execution.
#include "script/runner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "device.h"
#include "host/png.h"
#include "models/input.h"
#include "script/events.h"
#include "script/golden.h"
#include "session.h"

namespace sim {

namespace {

// How long an expectation waits for the program to reach an input wait after a `run`.
constexpr double kSettleSeconds = 10.0;
constexpr double kDefaultWaitSeconds = 10.0;
// How long the program may run after an input before the script goes on regardless.
constexpr double kDeliverLimitSeconds = 3600.0;

// Coordinates and contacts: integers already checked against the screen when the line was read.
int Int(const std::string &s) {
    long long v = 0;
    ParseInt(s, &v);
    return static_cast<int>(v);
}

std::string Quote(const std::string &s) {
    return "\"" + s + "\"";
}

} // namespace

bool IsInputCommand(const std::string &n) {
    return n == "key" || n == "keys" || n == "tap" || n == "pen" || n == "keyevent" ||
           n == "penevent" || n == "single" || n == "power";
}

bool PushInput(Device &d, const Command &c) {
    const auto &a = c.args;
    int code = 0;
    DgEvent ev;
    if (c.name == "key") {
        ParseKeyCode(a[0], &code);
        d.input.push(Input::KeyPress(static_cast<uint16_t>(code)));
    } else if (c.name == "keys") {
        for (char ch : a[0])
            d.input.push(Input::KeyPress(static_cast<unsigned char>(ch)));
    } else if (c.name == "tap") {
        int contact = a.size() > 2 ? Int(a[2]) : 0;
        d.input.push(Input::PenGroup({{kEntryPenDown, Int(a[0]), Int(a[1]), contact}}));
        d.input.push(Input::PenGroup({{kEntryPenLift, Int(a[0]), Int(a[1]), contact}}));
    } else if (c.name == "pen") {
        uint32_t kind = a[0] == "down"   ? kEntryPenDown
                        : a[0] == "move" ? kEntryPenMove
                                         : kEntryPenLift;
        int contact = a.size() > 3 ? Int(a[3]) : 0;
        d.input.push(Input::PenGroup({{kind, Int(a[1]), Int(a[2]), contact}}));
    } else if (c.name == "keyevent") {
        BuildKeyEvent(a, &ev);
        d.input.push(ev);
    } else if (c.name == "penevent") {
        BuildPenEvent(a, &ev);
        d.input.push(ev);
    } else if (c.name == "single") {
        if (a[0] == "key") {
            ParseKeyCode(a[1], &code);
            d.input.push(Input::SingleKey(static_cast<uint16_t>(code)));
        } else {
            d.input.push(Input::SinglePen(Int(a[1]), Int(a[2])));
        }
    } else if (c.name == "power") {
        if (!d.power.on) d.power.buttonPressed = true;
    } else {
        return false;
    }
    return true;
}

std::string ApplyImmediate(Device &d, const Command &c) {
    if (c.name == "set") return d.registry.set(c.args[0], c.args[1]);
    if (c.name == "screenshot") return WriteScreenshot(c.args[0], d.lcd);
    return "not an immediate command";
}

std::string CheckExpectation(Device &d, const Command &c) {
    const auto &a = c.args;
    if (c.name == "expect-text" || c.name == "wait-text")
        return d.lcd.showsText(a[0]) ? "" : "the screen does not show " + Quote(a[0]);
    if (c.name == "expect-no-text")
        return d.lcd.showsText(a[0]) ? "the screen shows " + Quote(a[0]) : "";
    if (c.name == "expect-trace" || c.name == "expect-no-trace") {
        bool seen = std::any_of(d.trace.begin(), d.trace.end(), [&](const std::string &l) {
            return l.find(a[0]) != std::string::npos;
        });
        if (c.name == "expect-trace") return seen ? "" : "no trace line holds " + Quote(a[0]);
        return seen ? "a trace line holds " + Quote(a[0]) : "";
    }
    if (c.name == "expect-pixel") {
        long long want = 0;
        ParseInt("0x" + (a[2].rfind("0x", 0) == 0 ? a[2].substr(2) : a[2]), &want);
        uint32_t got = 0;
        int x = Int(a[0]), y = Int(a[1]);
        if (x < 0 || y < 0 || x >= d.lcd.width() || y >= d.lcd.height())
            return "pixel (" + a[0] + "," + a[1] + ") is off the screen";
        got = d.lcd.on ? d.lcd.pixel(x, y) : 0;
        if (got == static_cast<uint32_t>(want)) return {};
        char buf[64];
        std::snprintf(buf, sizeof buf, "pixel is %06X", got);
        return buf;
    }
    if (c.name == "expect-state") {
        auto v = d.registry.get(a[0]);
        if (!v) return "no such key";
        double tolerance, want, got;
        if (a.size() < 3 || !ParseTolerance(a[2], &tolerance))
            return *v == a[1] ? "" : a[0] + " is " + Quote(*v);
        ParseDouble(a[1], &want);
        if (!ParseDouble(*v, &got)) return a[0] + " is " + Quote(*v) + ", not a number";
        return std::fabs(got - want) <= tolerance ? "" : a[0] + " is " + *v;
    }
    return "not an expectation";
}

namespace {

std::string SecondsText(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", s);
    return buf;
}

bool IsWait(const std::string &n) {
    return n == "wait-text" || n == "wait-trace" || n == "wait-state";
}

// What a wait-… command waits for.
struct WaitFor {
    std::function<bool()> holds;
    std::function<uint64_t()> changes; // when set, holds() can change only when this moves
    std::string missing;               // "the screen did not show …"
};

class Runner {
  public:
    Runner(Session &s, const std::string &name, std::ostream &log, const RunOptions &o,
           RunRecord *record)
        : s_(s), d_(s.device()), name_(name), log_(log), opt_(o), rec_(*record) {}

    ScriptResult run(const std::vector<Command> &commands) {
        uint64_t startUs = d_.clock.uptimeUs();
        ScriptSetup setup = TakeSetup(commands);
        if (!opt_.setupApplied)
            for (const auto &[key, value] : setup.sets)
                if (std::string e = d_.registry.set(key, value); !e.empty()) {
                    log_ << name_ << ": " << e << "\n";
                    return rec_.result = kScriptBad;
                }
        stop_ = s_.runUntilIdle(); // the program starts here
        size_t first = setup.count;
        ScriptResult r = kScriptPassed;
        for (size_t i = first; i < commands.size() && r == kScriptPassed; ++i) {
            cmd_ = &commands[i];
            nextIsWait_ = i + 1 < commands.size() && IsWait(commands[i + 1].name);
            rec_.steps.push_back(StepRecord{cmd_->line, cmd_->text, {}, {}, 0, {}});
            r = step(commands[i]);
            finishStep(r);
            traceMark_ = d_.trace.size();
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
    // A wait matched: the program stays at that moment until a command lets time pass, so
    // the expectations that follow look at what the wait saw.
    bool held_ = false;
    size_t traceMark_ = 0; // trace lines before the current command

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
        const std::string &n = cmd_->name;
        if (r == kScriptPassed && n.rfind("expect-", 0) == 0) ++rec_.expectationsHeld;
        if (opt_.keepScreens && (IsInputCommand(n) || IsWait(n) || r != kScriptPassed))
            st.png = stepScreen();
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

    ScriptResult fail(const std::string &why, ScriptResult result = kScriptFailed) {
        std::string text = name_ + ":" + std::to_string(cmd_->line) + ": " + cmd_->text +
                           "\n  failed: " + why + "\n  visible texts:\n" + d_.lcd.describe();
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

    WaitFor waitFor(const Command &c) {
        const std::string text = c.args[0];
        if (c.name == "wait-text")
            return {[this, text] { return d_.lcd.showsText(text); },
                    [this] { return d_.lcd.textChanges(); },
                    "the screen did not show " + Quote(text)};
        if (c.name == "wait-trace") {
            size_t from = traceMark_;
            return {[this, text, from] {
                        for (size_t i = from; i < d_.trace.size(); ++i)
                            if (d_.trace[i].find(text) != std::string::npos) return true;
                        return false;
                    },
                    [this] { return static_cast<uint64_t>(d_.trace.size()); },
                    "no new trace line held " + Quote(text)};
        }
        const std::string value = c.args[1];
        return {[this, text, value] { return d_.registry.get(text) == value; }, nullptr,
                text + " did not become " + Quote(value)};
    }

    ScriptResult wait(const Command &c) {
        if (ScriptResult r = checkAlive(); r != kScriptPassed) return r;
        WaitFor w = waitFor(c);
        if ((held_ || atInputWait()) && w.holds()) return kScriptPassed;
        held_ = false;
        double seconds = kDefaultWaitSeconds;
        size_t timeoutAt = c.name == "wait-state" ? 2 : 1;
        if (c.args.size() > timeoutAt) ParseSeconds(c.args[timeoutAt], &seconds);
        stop_ = s_.runUntil(w.holds, seconds, w.changes);
        if (stop_ == Stop::Condition || stop_ == Stop::Seen) {
            held_ = true;
            return kScriptPassed;
        }
        if (stop_ == Stop::Deadline)
            return fail(w.missing + " within " + SecondsText(seconds) + " s");
        return checkAlive();
    }

    ScriptResult expectScreen(const Command &c) {
        namespace fs = std::filesystem;
        fs::path golden = c.args[0];
        if (golden.is_relative() && !opt_.baseDir.empty()) golden = fs::path(opt_.baseDir) / golden;
        long long tolerance = 0;
        if (c.args.size() > 1) ParseInt(c.args[1], &tolerance);
        fs::path diff = fs::path(opt_.diffDir) /
                        (golden.stem().string() + ".line" + std::to_string(c.line) + ".diff.png");
        std::string why = CompareWithGolden(d_.lcd, golden.string(), tolerance, diff.string(),
                                            opt_.updateGoldens);
        if (why.empty()) return kScriptPassed;
        return opt_.updateGoldens ? fail(why, kScriptBad) : fail(why);
    }

    ScriptResult step(const Command &c) {
        if (c.name == "quit") {
            s_.halt();
            stop_ = Stop::Finished;
            return kScriptPassed;
        }
        if (c.name == "set" || c.name == "screenshot") {
            std::string e = ApplyImmediate(d_, c);
            if (e.empty()) return kScriptPassed;
            std::string text =
                name_ + ":" + std::to_string(c.line) + ": " + c.text + "\n  " + e + "\n";
            log_ << text;
            rec_.steps.back().message = text;
            return c.name == "set" ? kScriptBad : kScriptFailed;
        }
        if (c.name == "run") {
            if (ScriptResult r = checkAlive(); r != kScriptPassed) return r;
            held_ = false;
            double seconds = 0;
            ParseSeconds(c.args[0], &seconds);
            stop_ = s_.runFor(seconds);
            return stop_ == Stop::Deadline ? kScriptPassed : checkAlive();
        }
        if (IsWait(c.name)) return wait(c);
        if (IsInputCommand(c.name)) {
            held_ = false;
            if (c.name == "keys") {
                const std::string &text = c.args[0];
                for (size_t i = 0; i < text.size(); ++i) {
                    Command one{c.line, "key", {std::string(1, text[i])}, c.text};
                    bool last = i + 1 == text.size();
                    if (ScriptResult r = deliver(one, last && nextIsWait_); r != kScriptPassed)
                        return r;
                }
                return kScriptPassed;
            }
            return deliver(c, nextIsWait_);
        }
        // An expectation.
        if (ScriptResult r = settle(); r != kScriptPassed) return r;
        if (c.name == "expect-screen") return expectScreen(c);
        std::string why = CheckExpectation(d_, c);
        return why.empty() ? kScriptPassed : fail(why);
    }

    // Before a wait the program is stopped as soon as it has taken the input, so that the
    // wait also sees screens that stand only while the input is being handled.
    ScriptResult deliver(const Command &c, bool thenWait) {
        if (ScriptResult r = settle(); r != kScriptPassed) return r;
        PushInput(d_, c);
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
    return scriptName + ": passed: " + std::to_string(record.steps.size()) + " lines run, " +
           std::to_string(record.expectationsHeld) + " expectations held, " + buf +
           " s of virtual time";
}

} // namespace sim
