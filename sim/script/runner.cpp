// Scenario script execution.
#include "script/runner.h"

#include <algorithm>
#include <cmath>

#include "device.h"
#include "host/png.h"
#include "models/input.h"
#include "script/events.h"
#include "session.h"

namespace sim {

namespace {

// How long an expectation waits for the program to reach an input wait after a `run`.
constexpr double kSettleSeconds = 10.0;
constexpr double kDefaultWaitSeconds = 10.0;
// How long the program may run after an input before the script goes on regardless.
constexpr double kDeliverLimitSeconds = 3600.0;

int Int(const std::string &s) {
    double v = 0;
    ParseDouble(s, &v);
    return static_cast<int>(std::lround(v));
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
        return *v == a[1] ? "" : a[0] + " is " + Quote(*v);
    }
    return "not an expectation";
}

namespace {

class Runner {
  public:
    Runner(Session &s, const std::string &name, std::ostream &log)
        : s_(s), d_(s.device()), name_(name), log_(log) {}

    ScriptResult run(const std::vector<Command> &commands) {
        stop_ = s_.runUntilIdle();
        for (size_t i = 0; i < commands.size(); ++i) {
            cmd_ = &commands[i];
            nextIsWaitText_ = i + 1 < commands.size() && commands[i + 1].name == "wait-text";
            if (ScriptResult r = step(commands[i]); r != kScriptPassed) return r;
        }
        return kScriptPassed;
    }

  private:
    Session &s_;
    Device &d_;
    std::string name_;
    std::ostream &log_;
    const Command *cmd_ = nullptr;
    Stop stop_ = Stop::Idle;
    bool nextIsWaitText_ = false;

    [[nodiscard]] bool atInputWait() const {
        return stop_ == Stop::Idle || stop_ == Stop::Condition || stop_ == Stop::PoweredOff;
    }

    ScriptResult fail(const std::string &why) {
        log_ << name_ << ":" << cmd_->line << ": " << cmd_->text << "\n  failed: " << why << "\n";
        log_ << "  visible texts:\n" << d_.lcd.describe();
        return kScriptFailed;
    }

    // Problems of the program itself: it ended or stopped making platform calls.
    ScriptResult checkAlive() {
        if (s_.interrupted()) return kScriptFailed; // stopped by a signal: main says so
        if (stop_ == Stop::Hung)
            return fail(std::string("the program hung: no platform call for ") +
                        std::to_string(s_.hangLimit.count() / 1000) + " s (last call " +
                        s_.lastCall() + ")");
        if (stop_ == Stop::Finished) return fail("the program has ended");
        return kScriptPassed;
    }

    // Lets the program reach its next input wait, unless it is at one already.
    ScriptResult settle() {
        if (atInputWait()) return kScriptPassed;
        Wake w;
        w.deadlineUs = d_.clock.uptimeUs() + static_cast<uint64_t>(kSettleSeconds * 1e6);
        stop_ = s_.resume(w);
        return checkAlive();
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
            log_ << name_ << ":" << c.line << ": " << c.text << "\n  " << e << "\n";
            return c.name == "set" ? kScriptBad : kScriptFailed;
        }
        if (c.name == "run") {
            if (ScriptResult r = checkAlive(); r != kScriptPassed) return r;
            double seconds = 0;
            ParseDouble(c.args[0], &seconds);
            stop_ = s_.runFor(seconds);
            return stop_ == Stop::Deadline ? kScriptPassed : checkAlive();
        }
        if (c.name == "wait-text") {
            if (ScriptResult r = checkAlive(); r != kScriptPassed) return r;
            if (atInputWait() && d_.lcd.showsText(c.args[0])) return kScriptPassed;
            double seconds = kDefaultWaitSeconds;
            if (c.args.size() > 1) ParseDouble(c.args[1], &seconds);
            std::string text = c.args[0];
            stop_ = s_.runUntil([this, text] { return d_.lcd.showsText(text); }, seconds);
            if (stop_ == Stop::Condition || stop_ == Stop::Seen) return kScriptPassed;
            if (stop_ == Stop::Deadline)
                return fail("the screen did not show \"" + text + "\" within " +
                            std::to_string(static_cast<int>(seconds)) + " s");
            return checkAlive();
        }
        if (IsInputCommand(c.name)) {
            if (c.name == "keys") {
                const std::string &text = c.args[0];
                for (size_t i = 0; i < text.size(); ++i) {
                    Command one{c.line, "key", {std::string(1, text[i])}, c.text};
                    bool last = i + 1 == text.size();
                    if (ScriptResult r = deliver(one, last && nextIsWaitText_); r != kScriptPassed)
                        return r;
                }
                return kScriptPassed;
            }
            return deliver(c, nextIsWaitText_);
        }
        // An expectation.
        if (ScriptResult r = settle(); r != kScriptPassed) return r;
        std::string why = CheckExpectation(d_, c);
        return why.empty() ? kScriptPassed : fail(why);
    }

    // Before a wait-text the program is stopped as soon as it has taken the input, so that
    // the wait also sees screens that stand only while the input is being handled.
    ScriptResult deliver(const Command &c, bool thenWaitText) {
        if (ScriptResult r = settle(); r != kScriptPassed) return r;
        PushInput(d_, c);
        // A long test may run without waiting for input; it is left running after this.
        Wake w;
        w.untilInputTaken = thenWaitText;
        w.deadlineUs = d_.clock.uptimeUs() + static_cast<uint64_t>(kDeliverLimitSeconds * 1e6);
        stop_ = s_.resume(w);
        return checkAlive();
    }
};

} // namespace

ScriptResult RunScript(Session &session, const std::vector<Command> &commands,
                       const std::string &scriptName, std::ostream &log) {
    return Runner(session, scriptName, log).run(commands);
}

} // namespace sim
