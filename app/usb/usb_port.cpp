// USB port helpers: opens, control calls and the any-key check.
#include "usb/usb_port.h"

#include <cstring>

#include "platform/ioctl.h"

namespace {

// The receive callback travels as the input pointer of the control call.
void *CallbackArg(DgUsbReceive fn) {
    // The function's own address becomes the pointer argument; it does not point to a variable
    // that holds the address.
    return reinterpret_cast<void *>(fn);
}

} // namespace

bool DgUsbOpenFailed(DgHandle h) {
    return h == nullptr || h == InvalidHandle();
}

DgHandle DgUsbOpenForRole() {
    return CreateFile(kDevUsb, kDevAccessReadWrite, 0, nullptr, kDevOpenExisting, 0, nullptr);
}

DgHandle DgUsbOpenPort(const char *name, uint32_t creation) {
    return CreateFile(name, kUsbAccessRead, kUsbShareRead, nullptr, creation, kUsbFlagsPort,
                      nullptr);
}

int16_t DgUsbRole(DgHandle h) {
    return DeviceIoControl(h, kIoctlUsbRole, nullptr, 0, nullptr, 0, nullptr, nullptr);
}

int16_t DgUsbSetReceive(DgHandle h, DgUsbReceive fn) {
    uint32_t count = 0;
    // Removal is a null pointer with length 0, so a null fn must not reach the call below, which
    // passes kUsbCallbackSize.
    if (!fn) return DeviceIoControl(h, kIoctlUsbSetRecv, nullptr, 0, nullptr, 0, nullptr, nullptr);
    return DeviceIoControl(h, kIoctlUsbSetRecv, CallbackArg(fn), kUsbCallbackSize, nullptr, 0,
                           &count, nullptr);
}

// Unlike DgUsbSetReceive, this has no branch for null: fn goes out with kUsbCallbackSize whatever
// its value.
int16_t DgUsbEnable(DgHandle h, DgUsbReceive fn) {
    uint32_t count = 0;
    return DeviceIoControl(h, kIoctlUsbEnable, CallbackArg(fn), kUsbCallbackSize, nullptr, 0,
                           &count, nullptr);
}

void DgUsbDisable(DgHandle h) {
    DeviceIoControl(h, kIoctlUsbDisable, nullptr, 0, nullptr, 0, nullptr, nullptr);
}

int16_t DgUsbSend(DgHandle h, const char *data, uint32_t n) {
    uint32_t count = 0;
    return DeviceIoControl(h, kIoctlUsbSend, const_cast<char *>(data), n, nullptr, 0, &count,
                           nullptr);
}

int16_t DgUsbReadDevInfo(DgHandle h, uint8_t *info) {
    uint32_t count = 0;
    // The block travels as the call's input argument, with no output buffer; clearing it first
    // keeps an earlier reading from passing for a new one.
    std::memset(info, 0, kUsbDevInfoBufferSize);
    return DeviceIoControl(h, kIoctlUsbDevInfo, info, kUsbDevInfoBufferSize, nullptr, 0, &count,
                           nullptr);
}

DgUsbDevInfo DgUsbDevInfoOf(const uint8_t *info) {
    DgUsbDevInfo d;
    // Copying the bytes out puts no alignment demand on info, which a cast to DgUsbDevInfo would.
    std::memcpy(&d, info, sizeof d);
    return d;
}

bool DgUsbIsKeyPress(const DgEvent *ev) {
    if (ev->type != kEvKeyGroup) return false;
    int n = DgEventEntryCount(ev);
    // One event can carry several entries, so a press counts even when it is not the first.
    for (int i = 0; i < n; ++i)
        if (ev->entries[i].type == kEntryKeyPress) return true;
    return false;
}

bool DgUsbKeyPressed() {
    DgEvent ev;
    std::memset(&ev, 0, sizeof ev);
    // An event that is not a key press is taken and dropped here, so callers cannot see it later.
    if (GetPenEvent(&ev) == 0) return false;
    return DgUsbIsKeyPress(&ev);
}

void DgUsbWaitAnyKey() {
    // There is no time limit: only a key press ends the loop.
    while (!DgUsbKeyPressed()) {
    }
}
