// Host-port tests: the attached device's identification (HID test), the check that it is
// the reference test device (the dongle, known by its vendor ID), and that check without
// an operator for unattended runs.
#include "shell/input.h"
#include "usb/usb_port.h"
#include "usb/usb_tests.h"

namespace {

constexpr uint32_t kShowTicks = 200;

// Waits for a device on the host port, showing `waiting` each turn; false when the
// operator gave up with a key (the port is then closed, `closing` shown).
bool WaitForDevice(DgHandle h, uint8_t *info, const char *waiting, const char *closing) {
    while (!DgUsbReadDevInfo(h, info)) {
        PrintfXY(2, 50, "%s", waiting);
        if (DgUsbKeyPressed()) {
            PrintfXY(40, 200, "%s", closing);
            CloseHandle(h);
            Delay(kShowTicks);
            return false;
        }
        Delay(kShowTicks);
    }
    return true;
}

DgHandle OpenHostPort() {
    DgHandle h = DgUsbOpenPort(kDevUsbHost, kUsbCreateNew);
    if (DgUsbOpenFailed(h)) PrintfXY(150, 40, "FAIL");
    return h;
}

void ResultArea() {
    ClearSetArea(0, 38, 320, 100, 0);
    DrawLine(0, 39, 320, 39, 0);
}

} // namespace

int32_t DgDongleTest() {
    ClearScreen(0);
    PrintfXY(100, 5, "Dongle Test");
    PrintfXY(65, 20, "(press any key to exit.)");
    DgHandle h = OpenHostPort();
    if (DgUsbOpenFailed(h)) return 0;
    uint8_t info[kUsbDevInfoBufferSize];
    if (!WaitForDevice(h, info, "Waiting, Please connect a Dongle", "Dongle Test Close.")) return 0;
    ResultArea();
    int32_t result = DgUsbDevInfoOf(info).wVendorId == kUsbDongleVendorId ? 1 : 0;
    PrintfXY(2, 60, result ? "This is a Dongle" : "This is not a Dongle");
    DrawLine(0, 100, 320, 100, 0);
    PrintfXY(2, 105,
             result ? "Dongle Test OK, Press any key to ESC."
                    : "Please use a Dongle to test again.");
    PrintfXY(40, 200, "Dongle Test Close");
    CloseHandle(h);
    DgUsbWaitAnyKey();
    return result;
}

int32_t DgHidTest() {
    ClearScreen(0);
    PrintfXY(100, 5, "USB Host Test");
    PrintfXY(65, 20, "(Press any key to ESC.)");
    DgHandle h = OpenHostPort();
    if (DgUsbOpenFailed(h)) return 0;
    uint8_t info[kUsbDevInfoBufferSize];
    if (!WaitForDevice(h, info, "Waiting, Please connect a Mouse/Dongle", "Usb Host Test Close."))
        return 0;
    DgUsbDevInfo d = DgUsbDevInfoOf(info);
    ResultArea();
    PrintfXY(2, 40, "Vendor:0x%x", d.wVendorId);
    PrintfXY(160, 40, "Product:0x%x", d.wProductId);
    PrintfXY(2, 60, "Interface:0x%x", static_cast<unsigned>(d.dwInterface));
    PrintfXY(160, 60, "InReportLen:0x%x", d.wInReportLen);
    PrintfXY(2, 80, "OutReportLen:0x%x", d.wOutReportLen);
    DrawLine(0, 100, 320, 100, 0);
    PrintfXY(2, 105, "HID Test OK, Press any key to ESC.");
    PrintfXY(40, 200, "Usb Host Test Close");
    CloseHandle(h);
    DgUsbWaitAnyKey();
    return 1;
}

int32_t DgDongleAutoTest() {
    ClearScreen(0);
    PrintfXY(90, 40, "Auto Dongle Test");
    DgHandle h = DgUsbOpenPort(kDevUsbHost, kUsbCreateNew);
    if (DgUsbOpenFailed(h)) {
        PrintfXY(20, 100, "No Dongle!");
        Delay(kShowTicks);
        return 1;
    }
    uint8_t info[kUsbDevInfoBufferSize];
    bool dongle = DgUsbReadDevInfo(h, info) && DgUsbDevInfoOf(info).wVendorId == kUsbDongleVendorId;
    PrintfXY(20, 100, dongle ? "This is a Dongle!" : "No Dongle!");
    CloseHandle(h);
    DgEvent ev;
    ClearEvent(&ev);
    Delay(kShowTicks);
    return 1;
}
