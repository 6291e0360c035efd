// sdklib / krnllib USB mass storage: the service loop that serves the PC and reports its
// states to the program, the pass-through callback, the drive-exist handlers.
#include "device.h"
#include "platform/usb_storage.h"

using sim::Dev;

namespace {

// Calls the status callback; true when it asks the service to end.
struct StatusCaller {
    DgUmsStatusProc proc;
    uint16_t previous = kUmsInitialising;
    bool operator()(uint16_t state) {
        int16_t r = proc ? proc(state, previous) : 0;
        previous = state;
        return r != 0;
    }
};

// Serves the PC until the program ends the service; the PC's messages show as state 1 for
// a moment, then the service is idle (0) again.
void Serve(sim::Device &d, StatusCaller &status) {
    uint16_t state = kUmsIdle;
    uint64_t lastAccess = 0;
    for (;;) {
        if (sim::PcLinkServe(d.pcLink)) {
            state = kUmsAccess;
            lastAccess = d.clock.uptimeUs();
        } else if (state == kUmsAccess &&
                   d.clock.uptimeUs() - lastAccess >= sim::PcLink::kAccessShowsUs) {
            state = kUmsIdle;
        }
        if (status(state)) return;
        d.spend(sim::kYieldCostUs);
    }
}

} // namespace

extern "C" {

int16_t USBMassStorageRun(DgUmsStatusProc proc, int32_t) {
    sim::Device &d = Dev();
    d.enter("USBMassStorageRun");
    sim::PcLink &l = d.pcLink;
    l.serviceRunning = true;
    StatusCaller status{proc};
    int16_t result = 0;
    if (!status(kUmsInitialising)) {
        if (l.startFails()) {
            result = -1;
            while (!status(kUmsInitFailed))
                d.spend(sim::kYieldCostUs);
        } else if (!status(kUmsInitDone)) {
            Serve(d, status);
        }
    }
    (void)status(kUmsQuit);
    sim::PcLinkServiceEnded(l);
    l.serviceRunning = false;
    return result;
}

void SetPassThroughCallBack(DgPassThroughProc callback) {
    sim::Device &d = Dev();
    d.enter("SetPassThroughCallBack");
    d.pcLink.passThrough = callback;
}

DgDeviceExistProc FTL_SetDeviceExistHandle(int16_t drive, DgDeviceExistProc handler) {
    sim::Device &d = Dev();
    d.enterLogged("FTL_SetDeviceExistHandle", [&] { return std::to_string(drive); });
    if (drive < 0 || drive >= sim::PcLink::kDrives) return nullptr;
    auto &slot = d.pcLink.existHandlers[static_cast<size_t>(drive)];
    DgDeviceExistProc old = slot;
    slot = handler;
    return old;
}

} // extern "C"
