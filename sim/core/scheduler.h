// Virtual time for a running program: what each platform call costs, the doubling cost of
// empty looks at the event queue, pacing by the wall clock, and the hand-over to the
// controller (deadline, wake condition, input wait, preemption) when the program runs on
// its own thread. It knows the device only through the small views below.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "core/lockstep.h"
#include "core/time_gate.h"

namespace sim {

// Virtual time a call costs.
constexpr uint64_t kPollCostUs = 100;      // one look at the event queue
constexpr uint64_t kClockReadCostUs = 100; // one read of the clock
constexpr uint64_t kYieldCostUs = 1000;    // OSSleep (0)
// Empty looks at the queue in a row with nothing else happening (no event, no change of the
// screen, no controller step) cost twice the time of the one before, up to this, and never
// reach past the next whole second of the clock: a busy wait for a second of the clock
// takes a few dozen looks instead of thousands, and still ends at the same second.
constexpr uint64_t kIdlePollCapUs = 100000;

// The program's event queue as the scheduler sees it.
class InputQueueView {
  public:
    virtual ~InputQueueView() = default;
    [[nodiscard]] virtual bool empty() const = 0;
    // The clock's 1 Hz events are selected: an event comes by itself within a second.
    [[nodiscard]] virtual bool clockEventsSelected() const = 0;
};

// The screen: a count that moves whenever what it shows changed.
class ScreenView {
  public:
    virtual ~ScreenView() = default;
    [[nodiscard]] virtual uint64_t changes() const = 0;
};

// What lives outside the clock (a PC on the cable): looked at as virtual time passes, about
// every kTickUs; now and then time must follow the wall clock for it.
class OutsideWorld {
  public:
    virtual ~OutsideWorld() = default;
    // Returns timeFollowsWallClock() as it is after the look: one call per tick.
    virtual bool tick() = 0;
    [[nodiscard]] virtual bool timeFollowsWallClock() const = 0;
};

class Scheduler {
  public:
    struct Views {
        const InputQueueView &input;
        const ScreenView &screen;
        OutsideWorld *outside = nullptr; // none: only setRealtime paces
    };
    Scheduler(Clock &clock, Views views) : clock_(clock), views_(views) {}
    Scheduler(const Scheduler &) = delete;
    Scheduler &operator=(const Scheduler &) = delete;

    static constexpr uint64_t kTickUs = 10000;

    // The program's thread and the controller (set while a session runs); a cable to
    // another unit whose clock must advance with this one.
    void attach(Lockstep *lockstep) { lockstep_ = lockstep; }
    TimeGate *timeGate = nullptr;

    // Time follows the wall clock (interactive runs) at this speed; else virtual only.
    void setRealtime(bool on, double speed = 1.0);

    // The part of every platform call that hands control back when it is due.
    void arrive(const char *name) {
        if (!lockstep_) return;
        lockstep_->noteCall(name);
        if (lockstep_->onProgramThread() && due()) checkDeadline();
    }
    // Waits: a wake condition may be seen.
    void spend(uint64_t us) {
        if (us > kPauseSliceUs || !quickStep(us)) advance(us, true);
    }
    // The virtual time of one look at the queue (see kIdlePollCapUs).
    void spendPoll() {
        uint64_t us = idlePollUs_ > kPollCostUs ? idleLookUs() : kPollCostUs;
        if (!quickStep(us)) advance(us, false);
    }
    // An input poll. The program waits for input when it finds the queue empty twice in a
    // row: a single look (the pen scanner after a tap, a drain before a new screen) is not
    // a wait, and input given then would be taken by the wrong screen.
    void pollQueue() {
        if (!views_.input.empty()) {
            emptyPolls_ = 0;
            endIdleStreak();
            return;
        }
        uint64_t screen = views_.screen.changes();
        if (screen != idleScreen_) {
            idleScreen_ = screen;
            endIdleStreak();
        } else if (idlePollUs_ < kIdlePollCapUs) {
            idlePollUs_ = idlePollUs_ * 2 < kIdlePollCapUs ? idlePollUs_ * 2 : kIdlePollCapUs;
        }
        if (++emptyPolls_ >= 2) inputWait();
    }
    // The program waits for input: the controller may give some.
    void inputWait() {
        if (controlled()) {
            const Wake &w = lockstep_->wake();
            if (!w.atIdle && !w.condition) return; // nothing to hand back for
        }
        inputWaitSlow();
    }
    // The device is off until the button is pressed or the alarm time (uptime) comes.
    void offUntil(const bool &buttonPressed, const std::optional<uint64_t> &wakeAtUs);
    void programStarts() { emptyPolls_ = 0; }
    [[nodiscard]] bool waitingForInput() const { return emptyPolls_ >= 2; }

    [[nodiscard]] bool controlled() const { return lockstep_ && lockstep_->onProgramThread(); }
    [[nodiscard]] bool conditionHolds(const Wake &w) const;
    // On the program thread, hands control back when the controller asked for it (a wait
    // in wall time, such as for the other unit of a cable, keeps the window responsive).
    void yieldIfPreempted() {
        if (controlled() && lockstep_->preemptRequested()) handBack(Stop::Preempted);
    }
    // The same at once, the slice not yet over: for a wait whose end the controller brings.
    void yieldNow() {
        if (controlled()) handBack(Stop::Preempted);
    }
    void noteWaiting(const char *what) {
        if (lockstep_) lockstep_->noteCall(what);
    }

  private:
    Clock &clock_;
    Views views_;
    Lockstep *lockstep_ = nullptr;
    bool realtime_ = false;
    double speed_ = 1.0;
    bool paced_ = false; // time follows the wall clock (looked at with the tickers)
    uint64_t lastTickUs_ = 0;
    uint64_t paceBaseUs_ = 0;
    int64_t paceBaseWallUs_ = 0;
    uint64_t directIdlePolls_ = 0;
    int emptyPolls_ = 0;
    uint64_t idlePollUs_ = kPollCostUs;   // what the next empty look at the queue costs
    uint64_t idleScreen_ = 0;             // the screen's change count at the last look
    mutable int64_t nextSecondRtcUs_ = 0; // the clock's next whole second at the last look

    // A pause is spent in slices of this (see advance).
    static constexpr uint64_t kPauseSliceUs = 10000;
    void advance(uint64_t us, bool pause);
    // advance() in one step when nothing can stop it: the program thread runs for a deadline
    // past the step, no wake condition to look at, no cable's gate, no pacing. What it does
    // then is what advance() does in that case (no time spent is advance()'s own: nothing).
    bool quickStep(uint64_t us) {
        if (us == 0 || realtime_ || paced_ || timeGate || !controlled()) return false;
        const Wake &w = lockstep_->wake();
        uint64_t now = clock_.uptimeUs();
        if (w.condition || w.deadlineUs <= now || w.deadlineUs - now <= us) return false;
        directIdlePolls_ = 0;
        clock_.advance(us);
        if (now + us - lastTickUs_ >= kTickUs) tick();
        if (paced_) pace();
        if (due()) checkDeadline();
        return true;
    }
    // An empty look in an idle streak: its doubled cost, never past the clock's next whole
    // second (kept from the last look while the clock is within a second of it).
    uint64_t idleLookUs() const {
        if (!views_.input.empty()) return kPollCostUs;
        int64_t toSecond = nextSecondRtcUs_ - clock_.rtcUs();
        if (toSecond <= 0 || toSecond > 1000000) toSecond = findNextSecond();
        uint64_t us = idlePollUs_ < static_cast<uint64_t>(toSecond)
                          ? idlePollUs_
                          : static_cast<uint64_t>(toSecond);
        return us < kPollCostUs ? kPollCostUs : us;
    }
    int64_t findNextSecond() const; // sets nextSecondRtcUs_, returns the time to it
    void inputWaitSlow();
    void endIdleStreak() { idlePollUs_ = kPollCostUs; }
    void handBack(Stop why); // yields to the controller (program thread only)
    // Something may make the program hand control back: one look at the wake's fields.
    [[nodiscard]] bool due() const {
        const Wake &w = lockstep_->wake();
        return clock_.uptimeUs() >= w.deadlineUs || w.untilInputTaken ||
               lockstep_->preemptRequested();
    }
    void checkDeadline(); // program thread only
    void tick();
    void notePacing(bool outsidePaces);
    void pace();
};

} // namespace sim
