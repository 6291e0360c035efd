// LED indicator test: flips the red, green and blue elements on and back off in order and
// shows a square of each element's colour while it is on.
#include "tests/led.h"

#include "platform/ioctl.h"

DgHandle hIndicator = nullptr;

namespace {

struct DgLedElement {
    uint32_t dwBit;
    uint32_t dwColor;
    int16_t x1, y1, x2, y2; // its square on the screen
};

const DgLedElement kLedElements[] = {
    {0x4, 0xFF0000, 70, 130, 100, 160},
    {0x2, 0x00FF00, 140, 130, 170, 160},
    {0x1, 0x0000FF, 210, 130, 240, 160},
};

constexpr uint32_t kLedAccess = 3; // read and write, as the indicator driver expects
constexpr uint32_t kShareNone = 0;
constexpr uint32_t kLedStepTicks = 100; // one second per element

} // namespace

void DgLedOpen() {
    // A failed open is not looked at: the control calls then fail without effect.
    hIndicator =
        CreateFile(kDevIndicator, kLedAccess, kShareNone, nullptr, kDevOpenExisting, 0, nullptr);
}

uint32_t DgLedGetState() {
    uint32_t state = 0;
    DeviceIoControl(hIndicator, kIoctlLedGetState, nullptr, 0, &state, sizeof state, nullptr,
                    nullptr);
    return state;
}

void DgLedSetState(uint32_t state) {
    DeviceIoControl(hIndicator, kIoctlLedSetState, &state, sizeof state, nullptr, 0, nullptr,
                    nullptr);
}

void DgLedClose() {
    CloseHandle(hIndicator);
    hIndicator = nullptr;
}

int32_t DgLedTest() {
    DgLedOpen();
    uint32_t kept = rgbSetColor(0);
    int16_t maxX = GetMaxScrX(), maxY = GetMaxScrY();
    ClearScreen(0);
    DrawRect(0, 0, maxX, maxY, 0);
    PrintfXY(120, 80, "LED Test");
    // Pass 0 flips each element and draws its square; pass 1 flips it back and erases it.
    for (int pass = 0; pass < 2; ++pass) {
        for (const DgLedElement &e : kLedElements) {
            Delay(kLedStepTicks);
            DgLedSetState(DgLedGetState() ^ e.dwBit);
            if (pass == 0) {
                rgbSetColor(e.dwColor);
                FillRect(e.x1, e.y1, e.x2, e.y2, 0);
            } else {
                ClearSetArea(e.x1, e.y1, e.x2, e.y2, 0);
            }
        }
    }
    Delay(kLedStepTicks);
    rgbSetColor(kept);
    DgLedClose();
    return 1;
}
