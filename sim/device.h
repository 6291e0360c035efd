// The simulated device: every model behind the platform calls, the named state that
// scripts and tests read and set, and the hook through which each platform call spends
// virtual time and hands control to the controller when the program waits.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/fault.h"
#include "core/lockstep.h"
#include "core/persistence.h"
#include "core/registry.h"
#include "core/scheduler.h"
#include "models/backlight.h"
#include "models/battery.h"
#include "models/cpu.h"
#include "models/disks.h"
#include "models/drivers.h"
#include "models/files.h"
#include "models/float_unit.h"
#include "models/heap.h"
#include "models/indicator.h"
#include "models/input.h"
#include "models/lcd.h"
#include "models/nand.h"
#include "models/pc_link.h"
#include "models/ram.h"
#include "models/rtc.h"
#include "models/system_reset.h"
#include "models/tad.h"
#include "models/tp_controller.h"
#include "models/usb.h"

namespace sim {

struct Identity {
    std::string modelName = "SIM-K51-0000000"; // 15 characters: short name "SIM-K51-"
    uint16_t codePage = 1;
    uint16_t hwOption = 0;
    std::string dataVersion = "DATA 1.00";
    std::string osVersion = "OS 1.00";
    std::string releasedVersion = "REL 1.00";
    std::string programPath = "C:\\DIAG\\DIAG.EXE";
};

struct Power {
    bool on = true;
    uint64_t cycles = 0;                  // switch-ons after a switch-off
    std::optional<uint64_t> wakeAtUs;     // uptime at which the RTC alarm switches the device on
    bool buttonPressed = false;           // the power button, pressed while off
    int16_t autoOffA = -1, autoOffB = -1; // last SetAutoPowerOff
};

class Device {
  public:
    Device();
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;
    ~Device();

    Registry registry;
    Clock clock;
    Lcd lcd;
    Input input;
    Heap heap;
    Identity identity;
    Power power;
    DriverTable drivers;
    Ram ram;             // main RAM from 0x30000000
    Cpu cpu;             // interrupt masks, placement of code and stack
    FactoryBlock tad;    // factory settings block (tad.bin)
    Backlight backlight; // "\\?\BACK"
    Battery battery;     // battery voltage and mains adapter
    Indicator led;       // "\\?\INDICATOR"
    Flash flash;         // NAND chips, boot area, ROM (system image, data sets)
    RomFiles romFiles;   // ROM files opened with _OpenFileEx
    RtcAlarm rtcAlarm;   // RTC alarm and the 1 Hz events
    FloatUnit fpu;       // the core library's double arithmetic
    PcLink pcLink;       // the production PC on the USB cable (usb.pc)
    UsbPorts usb{input}; // "\\?\USB" and "\\?\USBHOST"
    SystemReset reset;   // "\\?\ARCH" and the software-reset register
    TpController panel;  // "\\?\PNL", the touch-panel controller's firmware (tp_fw.bin)
    std::map<uint16_t, uint16_t> sysvars;
    std::map<char, std::string> driveTypes; // 'A'..'Z' -> fixed / removable / none
    std::unique_ptr<FileSystem> files;      // the find and folder calls: the disks below

    // Models that look at the PC link's socket now and then: called as virtual time
    // passes, about every Scheduler::kTickUs, while the link has a socket.
    std::vector<std::function<void()>> tickers;

    PersistenceList persistence; // models that keep files of their own in the state folder
    std::string stateDir;        // empty: nothing is persisted
    Disks disks{clock, stateDir, driveTypes}; // C:, the card slots, RAM disks; the FTL

    // Debug port.
    std::vector<std::string> trace;
    void writeTrace(const std::string &text);
    // "-": standard error. False when the file cannot be written.
    bool setTraceFile(const std::string &path);

    // Fault: the program stops making platform calls at its next call (tests the runner's
    // hang report). It never returns from that call.
    bool faultHang = false;

    // Why the program ended, when it did not return by itself (an emulated program's fault).
    std::string programEnd;

    // Platform call log for tests ("OSSleep(4096)"); off unless enabled.
    bool logCalls = false;
    std::vector<std::string> calls;

  private:
    // What the scheduler looks at: the queue, the screen, a PC on the cable.
    struct Views final : InputQueueView, ScreenView, OutsideWorld {
        explicit Views(Device &device) : d(device) {}
        Device &d;
        [[nodiscard]] bool empty() const override;
        [[nodiscard]] bool clockEventsSelected() const override;
        [[nodiscard]] uint64_t changes() const override;
        bool tick() override;
        [[nodiscard]] bool timeFollowsWallClock() const override;
    };
    Views views_{*this};

  public:
    Scheduler scheduler{clock, {views_, views_, &views_}};

    // Time follows the wall clock (interactive runs) at this speed; else virtual only.
    void setRealtime(bool on, double speed = 1.0) { scheduler.setRealtime(on, speed); }

    // --- the hook used by every platform call (program thread or direct test call) ---
    void enter(const char *name) {
        if (logCalls) calls.emplace_back(name);
        arrive(name);
    }
    // As enter; args () gives the arguments for the call log, asked for only when logging.
    template <typename Args>
    void enterLogged(const char *name, Args &&args) {
        if (logCalls) calls.push_back(std::string(name) + "(" + args() + ")");
        arrive(name);
    }
    void spend(uint64_t us) { scheduler.spend(us); } // waits and polls
    void spendPoll() { scheduler.spendPoll(); }
    void pollQueue() { scheduler.pollQueue(); }
    // A new run of the program begins: models that prepare the device for it (the sample
    // files of a new disk C:) do so first.
    void startProgram() {
        scheduler.programStarts();
        for (auto &hook : onProgramStart)
            hook();
    }
    std::vector<std::function<void()>> onProgramStart;
    // After a reset, once the program has unwound: what a restart clears (the heap, open
    // handles, queued input and selected event sources, the interrupt masks, the program's
    // globals), then a new run begins.
    void restartProgram();
    // The program found the queue empty twice in a row since its last input: input given
    // now reaches the screen that stands (not a drain before the next one).
    [[nodiscard]] bool waitingForInput() const { return scheduler.waitingForInput(); }
    void switchOff(); // SysPowerOff: returns when switched on again

  private:
    std::string traceLine_;
    std::ofstream traceFile_;
    bool traceToStderr_ = false; // --trace -

    void wireModels(); // each model's keys, drivers and collaborators (device_wiring.cpp)
    void arrive(const char *name) { // the part of every call that is not logging
        if (faultHang) hangIfAsked();
        if (cpu.masked()) cpu.noteCall(name);
        scheduler.arrive(name);
    }
    void hangIfAsked();
};

namespace detail {
extern Device *g_currentDevice;
[[noreturn]] void NoCurrentDevice();
} // namespace detail

// The device the platform calls act on.
inline Device &Dev() {
    if (!detail::g_currentDevice) detail::NoCurrentDevice();
    return *detail::g_currentDevice;
}
void SetCurrentDevice(Device *d);

// Makes a device current for a scope (unit tests that call app code directly).
class DeviceScope {
  public:
    explicit DeviceScope(Device &d) : prev_(CurrentDeviceOrNull()) { SetCurrentDevice(&d); }
    ~DeviceScope() { SetCurrentDevice(prev_); }
    DeviceScope(const DeviceScope &) = delete;
    DeviceScope &operator=(const DeviceScope &) = delete;
    static Device *CurrentDeviceOrNull();

  private:
    Device *prev_;
};

// Faults of this part (core/fault.h).
inline constexpr Fault kFaultHang{.key = "fault.hang",
                                  .doc = "the program stops at its next platform call",
                                  .where = "every platform call",
                                  .more = "it never returns (tests the runner's hang report)"};

} // namespace sim
