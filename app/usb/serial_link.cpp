// The serial-number row: waits for the PC on the USB cable, then runs the PC link with the
// serial-code request and the factory settings update as its handler.
#include "usb/serial_link.h"

#include <cstdio>

#include "platform/ioctl.h"
#include "platform/sdklib.h"
#include "platform/usb.h"
#include "production/factory_settings.h"
#include "shell/input.h"
#include "usb/ums_link.h"

namespace {

const char *const kRecvFile = "C:\\DIAGNOSE\\UMSRECV.DAT";

bool Failed(DgHandle h) {
    return h == nullptr || h == InvalidHandle();
}

// True when a key event with a pressed key came: the operator gives up.
bool KeyPressed() {
    DgEvent ev;
    if (!GetPenEvent(&ev) || ev.type != kEvKeyGroup) return false;
    for (int i = 0; i < DgEventEntryCount(&ev); ++i)
        if (ev.entries[i].type == kEntryKeyPress) return true;
    return false;
}

// 1 when the PC is there, 0 when the operator gave up.
int WaitForHost(DgHandle usb) {
    while (DeviceIoControl(usb, kIoctlUsbRole, nullptr, 0, nullptr, 0, nullptr, nullptr) != 1) {
        PrintfXY(100, 5, "Update SN By USB");
        PrintfXY(2, 60, "Waiting, Please connect.");
        if (KeyPressed()) return 0;
    }
    return 1;
}

} // namespace

int16_t DgUsbSerialNumber() {
    ClearScreen(0);
    DgHandle usb =
        CreateFile(kDevUsb, kDevAccessReadWrite, 0, nullptr, kDevOpenExisting, 0, nullptr);
    if (Failed(usb)) {
        PrintfXY(2, 60, "Init Error!!!");
        Delay(200);
        return 0;
    }
    int host = WaitForHost(usb);
    CloseHandle(usb);
    if (!host) {
        PrintfXY(40, 200, "USB SN Close.");
        Delay(200);
        return 0;
    }
    ClearScreen(0);
    char recvPath[kLinkPathSize];
    DgLinkPath('Z', kRecvFile, recvPath, sizeof recvPath);
    int16_t maxX = GetMaxScrX();
    if (DgOpenLinkDisk() == -1) {
        char text[40];
        std::snprintf(text, sizeof text, "DISK %c INITIAL FAILURE!", 'Z');
        WriteAlignString(3, 3, text, static_cast<int16_t>(maxX - 3), 0, DgTextColor());
        Delay(100);
        return 0;
    }
    WriteAlignString(3, 3, "WAITING FOR SERIAL CODE FROM PC...", static_cast<int16_t>(maxX - 3), 0,
                     DgTextColor());
    wUmsResult = 0;
    pfnUmsRequest = DgSerialCodeUpdate;
    DgUmsRun("%s%s %s", "CMD$", "CODE", recvPath);
    pfnUmsRequest = nullptr;
    DgCloseLinkDisk(chLinkDisk);
    return wUmsResult;
}
