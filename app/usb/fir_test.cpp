// The unit-to-unit transfer test: two units joined by a cable find their roles on the
// device port; the host reads the device's identification and sends its text, the device
// answers, and each shows what it received.
#include <cstring>

#include "shell/input.h"
#include "usb/usb_port.h"
#include "usb/usb_tests.h"

// Written out rather than InvalidHandle (): the compiler places it without start-up code.
DgHandle hUsbDevice = reinterpret_cast<DgHandle>(static_cast<intptr_t>(-1));

namespace {

const char kHostText[] = "Usb data transfer test!!";       // 24 bytes, sent without its NUL
const char kDeviceText[] = "Device data transfer test!!!"; // 28 bytes
// Taken from the array size less the NUL, so the length follows the text when it is edited.
constexpr uint32_t kHostTextLen = sizeof kHostText - 1;
constexpr uint32_t kDeviceTextLen = sizeof kDeviceText - 1;
constexpr uint32_t kShowTicks = 200;
constexpr uint32_t kReceiveTicks = 300;

int16_t TextWidth() {
    return static_cast<int16_t>(GetMaxScrX() - 2);
}

// Row 200 lies below the areas this test clears, which end at 180 at the lowest, so the note is
// not wiped by them.
void CloseNote(const char *text) {
    PrintfXY(40, 200, "%s", text);
}

// Every way out of the device side: the callback removed, the device side disabled, the
// handle closed and forgotten, so a late transfer cannot answer through it.
void DeviceSideOff() {
    DgUsbSetReceive(hUsbDevice, nullptr);
    DgUsbDisable(hUsbDevice);
    CloseHandle(hUsbDevice);
    hUsbDevice = InvalidHandle();
}

// The host side's ways out after its callback was installed.
int32_t HostSideOff(DgHandle h, int32_t result) {
    DgUsbSetReceive(h, nullptr);
    CloseHandle(h);
    CloseNote("FIR to FIR Test Close.");
    Delay(kShowTicks);
    return result;
}

// Holds the fields on screen for a while, because DgUsbHostSide clears the same area right after
// this returns.
void ShowDevInfo(const DgUsbDevInfo &d) {
    ClearSetArea(0, 80, 320, 160, 0);
    PrintfXY(2, 80, "Vendor:0x%x", d.wVendorId);
    PrintfXY(2, 100, "Product:0x%x", d.wProductId);
    PrintfXY(2, 120, "Interface:0x%x", static_cast<unsigned>(d.dwInterface));
    Delay(kShowTicks);
}

// Ready means the receive callback is installed; Waiting also covers a failed installation, so the
// caller's loop keeps looking.
enum class DeviceStep { Waiting, Ready, Disconnected, Key };

// One look at the events of the device side's wait for the host.
DeviceStep DeviceSideEvent() {
    DgEvent ev;
    // The event is a fresh local; clearing it keeps leftover stack bytes from being read as an
    // event type.
    std::memset(&ev, 0, sizeof ev);
    ClearEvent(&ev);
    GetEvent(&ev);
    if (ev.type == kEvUsbCable && ev.dwData == kUsbCableConnected) {
        if (DgUsbEnable(hUsbDevice, DgDeviceReceive)) {
            PrintfXY(2, 80, "Device Enable OK");
            Delay(kReceiveTicks);
        } else {
            PrintfXY(2, 80, "Device Enable Fail");
        }
        // Success here is the only way to Ready. After a failure the wait goes on, and another
        // connect event runs both the enable and this call again.
        if (DgUsbSetReceive(hUsbDevice, DgDeviceReceive)) {
            PrintfXY(2, 100, "Device send Callback OK");
            return DeviceStep::Ready;
        }
        PrintfXY(2, 100, "Device send Callback Fail");
        return DeviceStep::Waiting;
    }
    if (ev.type == kEvUsbCable && ev.dwData == kUsbCableDisconnected)
        return DeviceStep::Disconnected;
    return DgUsbIsKeyPress(&ev) ? DeviceStep::Key : DeviceStep::Waiting;
}

} // namespace

// Finds the role through a handle of its own, then passes control to the host or device side,
// whose result it returns. A key pressed before a role is known ends the test with 0.
int32_t DgFirToFirTest() {
    ClearScreen(0);
    PrintfXY(100, 5, "FIR to FIR Test ");
    PrintfXY(90, 22, "(Press any key to ESC) ");
    DgHandle h = DgUsbOpenForRole();
    if (DgUsbOpenFailed(h)) {
        PrintfXY(2, 60, "Init Error!!!");
        Delay(kShowTicks);
        return 0;
    }
    int16_t role;
    // The left operand stores the role before the right one reads it. Any value other than device
    // or host counts as not yet connected, and the port is asked again.
    while ((role = DgUsbRole(h)) != kUsbRoleDevice && role != kUsbRoleHost) {
        PrintfXY(2, 60, "Waiting, Please connect.");
        if (DgUsbKeyPressed()) {
            CloseHandle(h);
            CloseNote("FIR to FIR Test Close.");
            Delay(kShowTicks);
            return 0;
        }
    }
    // The role handle is finished with here; each side opens its own port, kDevUsbHost or kDevUsb.
    CloseHandle(h);
    return role == kUsbRoleHost ? DgUsbHostSide() : DgUsbDeviceSide();
}

// Returns 0 when the port does not open or a key ends the wait for identification. After the
// identification is read it returns 1, and the outcome of the send is told only on the screen.
int32_t DgUsbHostSide() {
    ClearSetArea(0, 40, 320, 160, 0);
    PrintfXY(2, 40, "This is a host. ");
    DgHandle h = DgUsbOpenPort(kDevUsbHost, kUsbCreateTruncate);
    if (DgUsbOpenFailed(h)) {
        PrintfXY(2, 60, "Host create File  FAIL");
        Delay(kShowTicks);
        return 0;
    }
    PrintfXY(2, 60, "Host create File OK");
    // Installed before anything is sent, so the device's answer cannot arrive ahead of its
    // receiver.
    PrintfXY(0, 80,
             DgUsbSetReceive(h, DgHostReceive) ? "SET_REVCALLBACK OK!" : "SET_REVCALLBACK Fail");
    Delay(kShowTicks);
    uint8_t info[kUsbDevInfoBufferSize];
    // Asks again until the device answers. The key is looked at after the pause, so giving up can
    // take up to one more round.
    while (!DgUsbReadDevInfo(h, info)) {
        ClearSetArea(0, 80, 320, 160, 0);
        PrintfXY(2, 80, "No device information");
        Delay(kShowTicks);
        if (DgUsbKeyPressed()) return HostSideOff(h, 0);
    }
    ShowDevInfo(DgUsbDevInfoOf(info));
    ClearSetArea(0, 60, 320, 180, 0);
    if (DgUsbSend(h, kHostText, kHostTextLen)) {
        PrintfXY(2, 80,
                 "Host Send len:0x%x   Buffer content:", static_cast<unsigned>(kHostTextLen));
        WriteAlignString(2, 100, kHostText, TextWidth(), 0, DgTextColor());
    } else {
        PrintfXY(2, 80, "Host Send data Fail");
    }
    Delay(kShowTicks);
    DgUsbWaitAnyKey(); // the device's answer arrives meanwhile through DgHostReceive
    return HostSideOff(h, 1);
}

// Runs as the receive callback while DgUsbHostSide waits for a key. It takes pBuffer as
// NUL-terminated text and draws at rows 140 and 160, leaving the sent text at 80 and 100 visible.
void DgHostReceive(char *pBuffer) {
    PrintfXY(2, 140,
             "Host Receive len:0x%x,  buffer:", static_cast<unsigned>(std::strlen(pBuffer)));
    WriteAlignString(2, 160, pBuffer, TextWidth(), 0, DgTextColor());
    Delay(kReceiveTicks);
}

// Keeps the port in hUsbDevice because DgDeviceReceive is given only a buffer and needs the handle
// to answer. Only a failed open returns 0; a disconnect, a key during the wait and the normal end
// all return 1.
int32_t DgUsbDeviceSide() {
    ClearSetArea(0, 38, 320, 100, 0);
    PrintfXY(2, 40, "This is a device.");
    hUsbDevice = DgUsbOpenPort(kDevUsb, kUsbCreateNew);
    if (DgUsbOpenFailed(hUsbDevice)) {
        // Whatever value the failed open gave, the shared handle goes back to the one value that
        // stands for no port.
        hUsbDevice = InvalidHandle();
        PrintfXY(2, 60, "Device create File  FAIL");
        Delay(kShowTicks);
        return 0;
    }
    PrintfXY(2, 60, "Device create File OK");
    for (;;) {
        DeviceStep step = DeviceSideEvent();
        // Leaves the loop with the port open and the callback installed, as the exchange below
        // needs both.
        if (step == DeviceStep::Ready) break;
        if (step == DeviceStep::Disconnected) {
            CloseNote("Device disconnect!!!");
            DeviceSideOff();
            return 1;
        }
        if (step == DeviceStep::Key) {
            DgUsbSetReceive(hUsbDevice, nullptr);
            DgUsbDisable(hUsbDevice);
            CloseNote("FIR to FIR Test Close.");
            CloseHandle(hUsbDevice);
            hUsbDevice = InvalidHandle();
            Delay(kShowTicks);
            return 1;
        }
    }
    DgUsbWaitAnyKey(); // the host's data arrives meanwhile through DgDeviceReceive
    // Switched off before the closing note and its pause, so data arriving then is no longer drawn
    // or answered.
    DeviceSideOff();
    CloseNote("FIR to FIR Test Close!");
    Delay(kShowTicks);
    return 1;
}

// Shows the host's text, then answers from inside the callback through hUsbDevice, so that handle
// must stay open for as long as the callback is installed. Each call clears rows 60 to 180 first,
// and a second message replaces the first.
void DgDeviceReceive(char *pBuffer) {
    ClearSetArea(0, 60, 320, 180, 0);
    PrintfXY(2, 80,
             "Device Receive len:0x%x,  buffer:", static_cast<unsigned>(std::strlen(pBuffer)));
    WriteAlignString(2, 100, pBuffer, TextWidth(), 0, DgTextColor());
    Delay(kReceiveTicks);
    if (DgUsbSend(hUsbDevice, kDeviceText, kDeviceTextLen)) {
        PrintfXY(2, 140,
                 "Device Send len:0x%x   Buffer content:", static_cast<unsigned>(kDeviceTextLen));
        WriteAlignString(2, 160, kDeviceText, TextWidth(), 0, DgTextColor());
    } else {
        PrintfXY(2, 140, "Device Send data Fail");
    }
}
