// Virtual time, pacing and the hand-over to the controller.
#include "core/scheduler.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace sim {

namespace {

int64_t WallUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

void Scheduler::setRealtime(bool on, double speed) {
    realtime_ = on;
    speed_ = speed > 0 ? speed : 1.0;
    paceBaseUs_ = clock_.uptimeUs();
    paceBaseWallUs_ = WallUs();
    paced_ = on || (views_.outside && views_.outside->timeFollowsWallClock());
}

int64_t Scheduler::findNextSecond() const {
    int64_t rtc = clock_.rtcUs();
    int64_t intoSecond = ((rtc % 1000000) + 1000000) % 1000000;
    nextSecondRtcUs_ = rtc - intoSecond + 1000000;
    return 1000000 - intoSecond;
}

void Scheduler::advance(uint64_t us, bool pause) {
    directIdlePolls_ = 0;
    const bool ctl = controlled();
    // Long waits are spent in slices so that deadlines, wall-clock pacing and what a pause
    // shows stay exact; a switched-off device in virtual time shows nothing.
    const uint64_t slice = realtime_ || pause ? kPauseSliceUs : UINT64_MAX;
    while (us > 0) {
        uint64_t step = us < slice ? us : slice;
        if (ctl) {
            const Wake &w = lockstep_->wake();
            uint64_t now = clock_.uptimeUs();
            if (w.deadlineUs > now && w.deadlineUs - now < step) step = w.deadlineUs - now;
            if (timeGate) step = timeGate->admit(now, step);
            // Time is about to pass, so what the program shows now stands for a while: a
            // screen drawn inside a busy poll or before a pause (a failure text before the
            // verdict) can be waited for. It is looked at only when what it looks at changed.
            if (w.condition && conditionHolds(w)) handBack(Stop::Seen);
        }
        clock_.advance(step);
        us -= step;
        if (clock_.uptimeUs() - lastTickUs_ >= kTickUs) tick();
        if (paced_) pace();
        if (ctl && due()) checkDeadline();
    }
}

void Scheduler::tick() {
    lastTickUs_ = clock_.uptimeUs();
    bool outsidePaces = views_.outside && views_.outside->tick();
    notePacing(outsidePaces);
}

// A PC on the cable lives in wall time: while the device waits for it or talks to it,
// virtual time follows the wall clock too, from the moment that began.
void Scheduler::notePacing(bool outsidePaces) {
    bool paced = realtime_ || outsidePaces;
    if (paced && !paced_) {
        paceBaseUs_ = clock_.uptimeUs();
        paceBaseWallUs_ = WallUs();
    }
    paced_ = paced;
}

void Scheduler::pace() {
    auto target =
        paceBaseWallUs_ +
        static_cast<int64_t>(static_cast<double>(clock_.uptimeUs() - paceBaseUs_) / speed_);
    while (WallUs() < target) {
        int64_t left = target - WallUs();
        std::this_thread::sleep_for(std::chrono::microseconds(left < 20000 ? left : 20000));
        noteWaiting("(sleeping)");
        yieldIfPreempted();
    }
}

bool Scheduler::conditionHolds(const Wake &w) const {
    if (!w.condition) return false;
    if (w.changes) {
        uint64_t now = w.changes();
        if (now == w.lookedAt) return false; // it did not hold at the last look
        w.lookedAt = now;
    }
    return w.condition();
}

void Scheduler::handBack(Stop why) {
    lockstep_->yield(why);
    endIdleStreak(); // the controller may have changed anything
}

void Scheduler::checkDeadline() {
    const Wake &w = lockstep_->wake();
    if (w.untilInputTaken && views_.input.empty()) handBack(Stop::Taken);
    if (clock_.uptimeUs() >= w.deadlineUs)
        handBack(Stop::Deadline);
    else if (lockstep_->preemptRequested())
        handBack(Stop::Preempted);
}

void Scheduler::inputWaitSlow() {
    if (!controlled()) {
        // A direct call from a test that waits for input nobody will give.
        if (++directIdlePolls_ > 5000000) {
            std::fprintf(stderr, "dgsim: the program waits for input in a direct call; "
                                 "run it through a Session to give it input\n");
            std::abort();
        }
        return;
    }
    const Wake &w = lockstep_->wake();
    // While the clock's 1 Hz events are selected the program is not idle: an event comes
    // by itself within a second. A wake condition is still looked at.
    if (w.atIdle && !views_.input.clockEventsSelected())
        handBack(Stop::Idle);
    else if (conditionHolds(w))
        handBack(Stop::Condition);
}

void Scheduler::offUntil(const bool &buttonPressed, const std::optional<uint64_t> &wakeAtUs) {
    for (;;) {
        if (buttonPressed) return;
        uint64_t now = clock_.uptimeUs();
        if (wakeAtUs && *wakeAtUs <= now) return;
        if (!controlled()) {
            if (!wakeAtUs) {
                std::fprintf(stderr, "dgsim: the device switched off with no alarm in a "
                                     "direct call; nothing can switch it on\n");
                std::abort();
            }
            clock_.advance(*wakeAtUs - now);
            continue;
        }
        const Wake &w = lockstep_->wake();
        bool wantsControl = w.atIdle || conditionHolds(w);
        uint64_t until = wakeAtUs ? *wakeAtUs : UINT64_MAX;
        if (wantsControl || (until == UINT64_MAX && w.deadlineUs == UINT64_MAX && !realtime_)) {
            handBack(Stop::PoweredOff);
            continue;
        }
        // Time passes while the device is off, up to the alarm or the controller's deadline.
        uint64_t target = until < w.deadlineUs ? until : w.deadlineUs;
        if (target == UINT64_MAX) target = now + 100000; // interactive: wait in wall time
        advance(target > now ? target - now : 0, false);
    }
}

} // namespace sim
