// The simulated device: named state and the platform-call hook.
#include "device.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

#include "device_keys.h"
#include "models/production_pc.h"
#include "models/touch_panel.h"

namespace sim {

namespace {
Device *g_current = nullptr;

int64_t WallUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

Device &Dev() {
    if (!g_current) {
        std::fprintf(stderr, "dgsim: a platform call was made with no simulated device\n");
        std::abort();
    }
    return *g_current;
}

void SetCurrentDevice(Device *d) {
    g_current = d;
}
Device *DeviceScope::CurrentDeviceOrNull() {
    return g_current;
}

namespace {

// Values are checked by setting them on a device of their own, built at the first check:
// every setter's own rules apply and the real device is not touched.
std::string CheckOnScratchDevice(const std::string &name, const std::string &value) {
    static std::mutex mu;
    static std::unique_ptr<Device> scratch;
    std::lock_guard lock(mu);
    if (!scratch) {
        scratch = std::make_unique<Device>();
        scratch->pcLink.checkOnly = true;
    }
    return scratch->registry.set(name, value);
}

} // namespace

Device::Device() {
    registry.setChecker(CheckOnScratchDevice);
    for (char c = 'A'; c <= 'Z'; ++c)
        driveTypes[c] = "none";
    driveTypes['C'] = "fixed";
    driveTypes['A'] = driveTypes['B'] = "removable";
    files = std::make_unique<DiskFolders>(disks);
    registerKeys();
}

Device::~Device() {
    if (g_current == this) g_current = nullptr;
}

void Device::registerKeys() {
    RegisterIdentityKeys(*this);
    RegisterScreenKeys(*this);
    RegisterClockKeys(*this);
    RegisterSystemKeys(*this);
    RegisterDiskKeys(*this);
    RegisterRamKeys(registry, ram);
    RegisterCpuKeys(*this);
    RegisterFactoryKeys(*this);
    RegisterBacklightKeys(registry, drivers, backlight, sysvars);
    RegisterTouchPanelKeys(registry, input);
    RegisterBatteryKeys(registry, battery, clock);
    RegisterIndicatorKeys(registry, drivers, led);
    RegisterRtcKeys(*this);
    RegisterFloatUnitKeys(registry, fpu);
    RegisterNandKeys(*this);
    RegisterResetKeys(*this);
    RegisterTpControllerKeys(*this);
    RegisterUsbKeys(registry, drivers, usb);
    RegisterStorageKeys(*this);
    RegisterPcLinkKeys(*this);
    RegisterProductionPcKeys(*this);
}

void Device::writeTrace(const std::string &text) {
    for (char c : text) {
        if (c == '\n') {
            trace.push_back(traceLine_);
            if (traceToStderr_) std::cerr << "trace: " << traceLine_ << std::endl;
            if (traceFile_) traceFile_ << traceLine_ << '\n' << std::flush;
            traceLine_.clear();
        } else {
            traceLine_ += c;
        }
    }
}

bool Device::setTraceFile(const std::string &path) {
    traceToStderr_ = path == "-";
    if (traceToStderr_) return true;
    traceFile_.open(path);
    return traceFile_.is_open();
}

void Device::setRealtime(bool on, double speed) {
    realtime_ = on;
    speed_ = speed > 0 ? speed : 1.0;
    paceBaseUs_ = clock.uptimeUs();
    paceBaseWallUs_ = WallUs();
}

bool Device::controlled() const {
    return lockstep && lockstep->onProgramThread();
}

void Device::hangIfAsked() {
    while (faultHang && controlled())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void Device::enter(const char *name) {
    if (logCalls) calls.emplace_back(name);
    arrive(name);
}

void Device::arrive(const char *name) {
    hangIfAsked();
    cpu.noteCall(name);
    if (lockstep) lockstep->noteCall(name);
    checkDeadline();
}

void Device::spend(uint64_t us) {
    advance(us, true);
}

void Device::spendPoll() {
    uint64_t us = kPollCostUs;
    if (input.empty() && idlePollUs_ > kPollCostUs) {
        int64_t rtc = clock.rtcUs();
        int64_t intoSecond = ((rtc % 1000000) + 1000000) % 1000000;
        uint64_t toSecond = static_cast<uint64_t>(1000000 - intoSecond);
        us = idlePollUs_ < toSecond ? idlePollUs_ : toSecond;
        if (us < kPollCostUs) us = kPollCostUs;
    }
    advance(us, false);
}

void Device::advance(uint64_t us, bool pause) {
    directIdlePolls_ = 0;
    // Long waits are spent in slices so that deadlines, wall-clock pacing and what a pause
    // shows stay exact; a switched-off device in virtual time shows nothing.
    const uint64_t slice = realtime_ || pause ? 10000 : UINT64_MAX;
    while (us > 0) {
        uint64_t step = us < slice ? us : slice;
        if (controlled()) {
            uint64_t deadline = lockstep->wake().deadlineUs;
            uint64_t now = clock.uptimeUs();
            if (deadline > now && deadline - now < step) step = deadline - now;
            if (timeGate) step = timeGate->admit(now, step);
        }
        watch();
        clock.advance(step);
        us -= step;
        tick();
        pace();
        checkDeadline();
    }
}

void Device::tick() {
    if (tickers.empty() || clock.uptimeUs() - lastTickUs_ < kTickUs) return;
    lastTickUs_ = clock.uptimeUs();
    for (auto &t : tickers)
        t();
}

// Time is about to pass, so what the program shows now stands for a while: a screen drawn
// inside a busy poll or before a pause (a failure text before the verdict) can be waited
// for. The condition is looked at only when what it looks at changed.
void Device::watch() {
    if (!controlled()) return;
    if (conditionHolds(lockstep->wake())) handBack(Stop::Seen);
}

bool Device::conditionHolds(const Wake &w) const {
    if (!w.condition) return false;
    if (w.changes) {
        uint64_t now = w.changes();
        if (now == w.lookedAt) return false; // it did not hold at the last look
        w.lookedAt = now;
    }
    return w.condition();
}

void Device::pace() {
    // A PC on the cable lives in wall time: while the device waits for it or talks to it,
    // virtual time follows the wall clock too, from the moment that began.
    bool paced = realtime_ || PcLinkPacesTime(*this);
    if (paced && !paced_) {
        paceBaseUs_ = clock.uptimeUs();
        paceBaseWallUs_ = WallUs();
    }
    paced_ = paced;
    if (!paced) return;
    auto target =
        paceBaseWallUs_ +
        static_cast<int64_t>(static_cast<double>(clock.uptimeUs() - paceBaseUs_) / speed_);
    while (WallUs() < target) {
        int64_t left = target - WallUs();
        std::this_thread::sleep_for(std::chrono::microseconds(left < 20000 ? left : 20000));
        if (lockstep) lockstep->noteCall("(sleeping)");
        if (controlled() && lockstep->preemptRequested()) handBack(Stop::Preempted);
    }
}

void Device::handBack(Stop why) {
    lockstep->yield(why);
    endIdleStreak(); // the controller may have changed anything
}

void Device::checkDeadline() {
    if (!controlled()) return;
    if (lockstep->wake().untilInputTaken && input.empty()) handBack(Stop::Taken);
    if (clock.uptimeUs() >= lockstep->wake().deadlineUs)
        handBack(Stop::Deadline);
    else if (lockstep->preemptRequested())
        handBack(Stop::Preempted);
}

void Device::pollQueue() {
    if (!input.empty()) {
        emptyPolls_ = 0;
        endIdleStreak();
        return;
    }
    if (lcd.changes() != idleScreen_) {
        idleScreen_ = lcd.changes();
        endIdleStreak();
    } else if (idlePollUs_ < kIdlePollCapUs) {
        idlePollUs_ = idlePollUs_ * 2 < kIdlePollCapUs ? idlePollUs_ * 2 : kIdlePollCapUs;
    }
    if (++emptyPolls_ >= 2) inputWait();
}

void Device::inputWait() {
    if (!controlled()) {
        // A direct call from a test that waits for input nobody will give.
        if (++directIdlePolls_ > 5000000) {
            std::fprintf(stderr, "dgsim: the program waits for input in a direct call; "
                                 "run it through a Session to give it input\n");
            std::abort();
        }
        return;
    }
    const Wake &w = lockstep->wake();
    // While the clock's 1 Hz events are selected the program is not idle: an event comes
    // by itself within a second. A wake condition is still looked at.
    if (w.atIdle && !input.clockEventsSelected())
        handBack(Stop::Idle);
    else if (conditionHolds(w))
        handBack(Stop::Condition);
}

void Device::switchOff() {
    power.on = false;
    power.buttonPressed = false;
    while (!power.on) {
        if (power.buttonPressed) break;
        uint64_t now = clock.uptimeUs();
        if (power.wakeAtUs && *power.wakeAtUs <= now) break;
        if (!controlled()) {
            if (!power.wakeAtUs) {
                std::fprintf(stderr, "dgsim: the device switched off with no alarm in a "
                                     "direct call; nothing can switch it on\n");
                std::abort();
            }
            clock.advance(*power.wakeAtUs - now);
            continue;
        }
        const Wake &w = lockstep->wake();
        bool wantsControl = w.atIdle || conditionHolds(w);
        uint64_t until = power.wakeAtUs ? *power.wakeAtUs : UINT64_MAX;
        if (wantsControl || (until == UINT64_MAX && w.deadlineUs == UINT64_MAX && !realtime_)) {
            handBack(Stop::PoweredOff);
            continue;
        }
        // Time passes while the device is off, up to the alarm or the controller's deadline.
        uint64_t target = until < w.deadlineUs ? until : w.deadlineUs;
        if (target == UINT64_MAX) target = now + 100000; // interactive: wait in wall time
        advance(target > now ? target - now : 0, false);
    }
    power.on = true;
    power.buttonPressed = false;
    power.wakeAtUs.reset();
    ++power.cycles;
}

} // namespace sim
