// Touch-panel firmware refresh: the controller's driver, the update decision and its screen.
#include "main/tp_fw.h"

#include "platform/ioctl.h"

#include "main/tp_fw_image.h"

// DgTpFwRefresh draws the screen, lets DgTpFwUpdate do the work and turns its outcome code into a
// message and a row result. DgTpFwUpdate opens the driver, reads the controller's sum, writes the
// built-in image only if the sums differ, and closes the driver again. The driver calls share this
// handle, so DgPnlOpen must succeed before a sum is read or an image written.
DgHandle hTouchPanel = nullptr;

namespace {

constexpr uint32_t kPnlAccess = 3; // read and write, as the controller's driver expects
constexpr uint32_t kShareNone = 0;
constexpr uint32_t kInputLength = 4; // what the driver is told; it reads the whole record
constexpr uint32_t kFailureColor = 0xFF0000;
constexpr uint32_t kResultTicks = 300;

bool Opened(DgHandle h) {
    return h != nullptr && h != InvalidHandle();
}

// Meant for the negative outcomes only: a code without its own case, kTpFwWriteFailed among them,
// gets the update-failed text.
const char *FailureText(int32_t r) {
    switch (r) {
    case kTpFwNoPanel:
        return "Touch Panel Not Found.";
    case kTpFwSumUnread:
        return "Touch Panel FW Sum Not Read.";
    default:
        return "Touch Panel FW Update Failed.";
    }
}

} // namespace

DgHandle DgPnlOpen() {
    hTouchPanel =
        CreateFile(kDevPanel, kPnlAccess, kShareNone, nullptr, kDevOpenExisting, 0, nullptr);
    return hTouchPanel;
}

void DgPnlClose() {
    CloseHandle(hTouchPanel);
    hTouchPanel = nullptr;
}

// The answer goes to a local first, so *sum keeps its old value when the request fails.
int16_t DgPnlGetFwSum(uint32_t *sum) {
    uint32_t value = 0;
    uint32_t got = 0;
    int16_t ok = DeviceIoControl(hTouchPanel, kIoctlPnlGetFwSum, nullptr, 0, &value, sizeof value,
                                 &got, nullptr);
    if (ok != 1) return 0;
    *sum = value;
    return 1;
}

int16_t DgPnlWriteFw(DgTpFwRecord *r) {
    return DeviceIoControl(hTouchPanel, kIoctlPnlWriteFw, r, kInputLength, nullptr, 0, nullptr,
                           nullptr);
}

// The comparison is made in 32 bits: 0xBE1E needs no update, while 0x1BE1E does, although its low
// 16 bits match.
bool DgTpFwNeedsUpdate(uint32_t controllerSum) {
    return controllerSum != kDgTpFwSum;
}

void DgTpFwFillRecord(DgTpFwRecord *r) {
    r->pbImage = DgTpFwImage;
    r->dwLength = kDgTpFwSize;
    r->dwSum = kDgTpFwSum;
}

int32_t DgTpFwUpdate() {
    if (!Opened(DgPnlOpen())) {
        // A failed open may have left the invalid-handle value here; null keeps the rule that the
        // handle is 0 outside an update.
        hTouchPanel = nullptr;
        WriteComDebugMsg("TP FW: cannot open the touch panel\n");
        return kTpFwNoPanel;
    }
    int32_t result;
    uint32_t sum = 0;
    if (DgPnlGetFwSum(&sum) != 1) {
        WriteComDebugMsg("TP FW: the touch panel did not report its sum\n");
        result = kTpFwSumUnread;
    } else if (!DgTpFwNeedsUpdate(sum)) {
        WriteComDebugMsg("TP FW: sum 0x%04X matches\n", static_cast<unsigned>(sum));
        result = kTpFwUpToDate;
    } else {
        DgTpFwRecord record;
        DgTpFwFillRecord(&record);
        bool written = DgPnlWriteFw(&record) == 1;
        WriteComDebugMsg("TP FW: sum 0x%04X, image 0x%04X: write %s\n", static_cast<unsigned>(sum),
                         static_cast<unsigned>(kDgTpFwSum), written ? "done" : "refused");
        result = written ? kTpFwWritten : kTpFwWriteFailed;
    }
    // Both the sum failure and the write failure come through here, so a driver that was opened is
    // closed on each path.
    DgPnlClose();
    return result;
}

int32_t DgTpFwRefresh() {
    int16_t maxX = GetMaxScrX(), maxY = GetMaxScrY();
    ClearScreen(0);
    DrawRect(0, 0, maxX, maxY, 0);
    PrintfXY(50, 5, "Touch Panel FW Code Refresh");
    int32_t r = DgTpFwUpdate();
    if (r == kTpFwWritten) {
        PrintfXY(40, 100, "Touch Panel FW Code is Updated.");
    } else if (r == kTpFwUpToDate) {
        PrintfXY(50, 100, "Touch Panel FW Code is OK.");
    } else {
        // The previous colour is put back after the message, or later text would stay red.
        uint32_t kept = rgbSetColor(kFailureColor);
        PrintfXY(40, 100, "%s", FailureText(r));
        rgbSetColor(kept);
    }
    Delay(kResultTicks);
    // Outcomes 0 and 1 pass the row; -1 to -3 fail it.
    return r >= 0 ? 1 : 0;
}
