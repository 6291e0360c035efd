// The simulated device: named state and the platform-call hook.
#include "device.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

namespace sim {

namespace detail {
Device *g_currentDevice = nullptr;

void NoCurrentDevice() {
    std::fprintf(stderr, "dgsim: a platform call was made with no simulated device\n");
    std::abort();
}
} // namespace detail

void SetCurrentDevice(Device *d) {
    detail::g_currentDevice = d;
}
Device *DeviceScope::CurrentDeviceOrNull() {
    return detail::g_currentDevice;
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
    wireModels();
}

Device::~Device() {
    if (detail::g_currentDevice == this) detail::g_currentDevice = nullptr;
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

bool Device::Views::empty() const {
    return d.input.empty();
}
bool Device::Views::clockEventsSelected() const {
    return d.input.clockEventsSelected();
}
uint64_t Device::Views::changes() const {
    return d.lcd.changes();
}
// The tickers and the pacing look at a PC's socket: without one there is nothing to do.
bool Device::Views::tick() {
    if (!d.pcLink.port) return false;
    for (auto &t : d.tickers)
        t();
    return timeFollowsWallClock();
}
bool Device::Views::timeFollowsWallClock() const {
    return d.pcLink.port && PcLinkPacesTime(d.pcLink, d.clock);
}

void Device::hangIfAsked() {
    while (faultHang && scheduler.controlled())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void Device::switchOff() {
    power.on = false;
    power.buttonPressed = false;
    scheduler.offUntil(power.buttonPressed, power.wakeAtUs);
    power.on = true;
    power.buttonPressed = false;
    power.wakeAtUs.reset();
    ++power.cycles;
}

} // namespace sim
