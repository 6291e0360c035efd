// The device's models wired: each one's keys and drivers registered with only the parts it
// uses, and the links between models that the device, owning them all, makes.
#include "core/program_memory.h"
#include "device.h"
#include "device_keys.h"
#include "models/production_pc.h"
#include "models/sample_files.h"
#include "models/touch_panel.h"

namespace sim {

void Device::wireModels() {
    RegisterIdentityKeys(*this);
    RegisterScreenKeys(*this);
    RegisterClockKeys(*this);
    RegisterSystemKeys(*this);
    RegisterDiskKeys(*this);
    RegisterRamKeys(registry, ram);
    RegisterCpuKeys(registry, cpu);
    RegisterFactoryKeys(registry, tad, lcd, persistence);
    RegisterBacklightKeys(registry, drivers, backlight, sysvars);
    RegisterTouchPanelKeys(registry, input);
    RegisterBatteryKeys(registry, battery, clock);
    RegisterIndicatorKeys(registry, drivers, led);
    RegisterRtcKeys(registry, rtcAlarm, input);
    RegisterFloatUnitKeys(registry, fpu);
    RegisterNandKeys(registry, drivers, flash, ram);
    RegisterResetKeys(registry, drivers, reset, scheduler);
    RegisterTpControllerKeys(registry, drivers, panel, persistence);
    RegisterUsbKeys(registry, drivers, usb);
    RegisterStorageKeys(registry, drivers, disks, scheduler, persistence);
    RegisterPcLinkKeys(registry, pcLink);
    RegisterProductionPcKeys(registry, pcLink);

    TraceSink toTrace = [this](const std::string &text) { writeTrace(text); };
    panel.stateDir = &stateDir;
    onProgramStart.push_back([this, toTrace] {
        auto seed = [this, toTrace] { SeedSampleFiles(disks, stateDir, toTrace); };
        // Without a state folder C: goes with the run: its files wait until C: is looked at.
        if (stateDir.empty())
            disks.beforeUseOfC = seed;
        else
            seed();
    });
    AttachPcLinkDisks(pcLink, disks, toTrace);
    tickers.push_back([this] { PcLinkPoll(pcLink); });
    usb.onRoleQuery = [this] { PcLinkNoteHostQuery(pcLink, clock); };
    pcLink.onHostChange = [this](bool on) { usb.device.setHostConnected(on); };
}

void Device::restartProgram() {
    heap.releaseAll();
    drivers.closeAll();
    input.clear();
    if (input.clockEventsSelected()) ClockEventsSelected(rtcAlarm, clock, input, false);
    input.eventMask = 0;
    cpu.status = Cpu::kSupervisorMode;
    startProgram();
    RestoreProgramMemory();
}

} // namespace sim
