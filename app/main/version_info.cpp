// Version screen: the device's data, system and released versions until a key is pressed.
#include "main/tools.h"
#include "platform/sdklib.h"

namespace {

// A grouped key event with a key-press entry; pen events and other entries do not count.
bool IsKeyPress(const DgEvent &ev) {
    if (ev.type != kEvKeyGroup) return false;
    for (int i = 0; i < DgEventEntryCount(&ev); ++i)
        if (ev.entries[i].type == kEntryKeyPress) return true;
    return false;
}

} // namespace

int32_t DgVersionInfo() {
    int16_t maxX = GetMaxScrX(), maxY = GetMaxScrY();
    ClearScreen(0);
    DrawRect(0, 0, maxX, maxY, 0);
    PrintfXY(70, 40, "KR318 Version Info");
    MasterIdInfo info;
    GetMasterIDInfo(&info);
    PrintfXY(20, 80, "DATA Version : %.15s", info.szDataVer);
    PrintfXY(20, 110, "OS Version : %.15s", info.szOsVer);
    PrintfXY(20, 140, "Released Version : %.15s", info.szReleasedVer);
    DgEvent ev;
    ClearEvent(&ev);
    // Polled without a yield, as the screen has nothing else to do.
    for (;;) {
        if (GetPenEvent(&ev) != 0 && IsKeyPress(ev)) return 1;
    }
}
