// Notice for rows whose test is not part of this build.
#include "shell/unavailable.h"

#include "platform/sdklib.h"
#include "shell/input.h"

// Clears the screen, shows the given name above a fixed notice, logs it and returns after a delay.
int32_t DgNotAvailable(const char *name) {
    int maxX = GetMaxScrX(), maxY = GetMaxScrY();
    ClearScreen(0);
    DrawRect(0, 0, static_cast<int16_t>(maxX), static_cast<int16_t>(maxY), 0);
    int16_t mid = static_cast<int16_t>((maxX + 1) / 2);
    WriteAlignString(mid, static_cast<int16_t>(maxY / 2 - 30), name, static_cast<int16_t>(maxX - 1),
                     2, DgTextColor());
    WriteAlignString(mid, static_cast<int16_t>(maxY / 2), "NOT AVAILABLE IN THIS BUILD",
                     static_cast<int16_t>(maxX - 1), 2, DgTextColor());
    WriteComDebugMsg("%s: not available in this build\n", name);
    Delay(100);
    // The menu engine's RunMarkedRows turns its status to 0 when a row returns 0, so an
    // unavailable row never counts as passed.
    return 0;
}
