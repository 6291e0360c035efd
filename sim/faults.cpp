/*
 * Gathers the fault descriptors that the models define into one fixed list, from which both the
 * lookup by key and the documentation table are served. A fault missing from that list can be
 * neither found by key nor shown in the table. The list's order is also the order of the table's
 * rows. The table takes its text from the descriptors, except for the defaults, which it reads
 * from the registry of a newly built device.
 */
#include "faults.h"

#include "device.h"
#include "models/backlight.h"
#include "models/disks.h"
#include "models/float_unit.h"
#include "models/heap.h"
#include "models/indicator.h"
#include "models/input.h"
#include "models/nand.h"
#include "models/pc_link.h"
#include "models/ram.h"
#include "models/rtc.h"
#include "models/system_reset.h"
#include "models/tad.h"
#include "models/tp_controller.h"
#include "models/usb.h"

namespace sim {

std::span<const Fault *const> DeclaredFaults() {
    // The returned span only points at this array, so the array has to be static to outlive the
    // call.
    static constexpr const Fault *kAll[] = {
        &kFaultAlloc,         &kFaultHang,          &kFaultRamStuck,      &kFaultLedOpen,
        &kFaultRtcAlarm,      &kFaultFpuSingle,     &kFaultTadRead,       &kFaultTadWrite,
        &kFaultBackOpen,      &kFaultTouchDead,     &kFaultUsbDeviceOpen, &kFaultUsbHostOpen,
        &kFaultUsbDeviceSend, &kFaultUsbHostSend,   &kFaultUmsStart,      &kFaultRamDisk,
        &kFaultPnlOpen,       &kFaultPnlRead,       &kFaultPnlWrite,      &kFaultFtlSwitch,
        &kFaultFtlOpen,       &kFaultLowFormat,     &kFaultFormat,        &kFaultCardMount,
        &kFaultCardWrite,     &kFaultCardShortRead, &kFaultArchOpen,      &kFaultBootSum,
        &kFaultImageBlock,    &kFaultRomBlock,      &kFaultRomSet,        &kFaultNandParams,
        &kFaultVnlOpen,       &kFaultVnlIoctl,
    };
    return kAll;
}

// The key must match in full and in case. The result points at the model's own descriptor, so the
// caller must not free it.
const Fault *FindFault(const std::string &key) {
    for (const Fault *f : DeclaredFaults())
        if (key == f->key) return f;
    return nullptr;
}

namespace {

// A table cell: a bar would end the cell, and a backslash would escape what follows it.
std::string Cell(const char *text) {
    std::string out;
    // For example, the values text on|off comes out as on\|off, which Markdown shows as a plain
    // bar inside the cell.
    for (const char *c = text; *c; ++c) {
        if (*c == '|' || *c == '\\') out += '\\';
        out += *c;
    }
    return out;
}

} // namespace

// Each fault's default is what its key reads on a device as it starts.
std::string FaultsMarkdown() {
    Device fresh;
    std::string out = "| Fault | Values | Default | Acts in | What it does |\n"
                      "|---|---|---|---|---|\n";
    for (const Fault *f : DeclaredFaults()) {
        std::string what = Cell(f->doc);
        // An empty second text means there is none, and then no separator is added.
        if (*f->more) what += "; " + Cell(f->more);
        out += "| `" + std::string(f->key) + "` | " + Cell(f->values) + " | `" +
               fresh.registry.get(f->key).value_or("") + "` | " + Cell(f->where) + " | " + what +
               " |\n";
    }
    return out;
}

} // namespace sim
