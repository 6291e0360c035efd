// Information panel, serial-number line and main menu screen. Every draw reads its sources
// afresh, so the panel is current after each test.
#include "shell/info_panel.h"

#include <cstdio>
#include <cstring>

#include "platform/krnllib.h"
#include "platform/sdklib.h"
#include "production/checksum.h"
#include "production/factory_settings.h"
#include "production/nand.h"
#include "tests/battery.h"
#include "tests/lcd_test.h"

constexpr uint16_t kAdapterBit = 0x4; // GetBatteryType (0): the adapter is in
constexpr int kMainSettingsRow = 3;   // "4.FLS Utility"

static void InfoLine1(int maxX, int y) {
    MasterIdInfo info;
    std::memset(&info, 0, sizeof info);
    GetMasterIDInfo(&info);
    char data[sizeof info.szDataVer + 1], os[sizeof info.szOsVer + 1];
    std::snprintf(data, sizeof data, "%.*s", static_cast<int>(sizeof info.szDataVer),
                  info.szDataVer);
    std::snprintf(os, sizeof os, "%.*s", static_cast<int>(sizeof info.szOsVer), info.szOsVer);
    uint16_t wImageMb = static_cast<uint16_t>(DgGetImageHeader()->dwImageSize / 0x100000);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%uM):%s", static_cast<unsigned>(wImageMb), os);
    PrintfXY(5, static_cast<int16_t>(y), "DATA: %s", data);
    PrintfXY(static_cast<int16_t>((maxX + 1) / 2), static_cast<int16_t>(y), "OS(%s", buffer);
}

static void InfoLine2(int maxX, int y) {
    int16_t mid = static_cast<int16_t>((maxX + 1) / 2);
    char ver[sizeof(DgBootTail::szBootVer) + 1];
    DgBootVersionText(ver);
    PrintfXY(mid, static_cast<int16_t>(y), "BOOT %12s", ver);
    bool adapter = (GetBatteryType(0) & kAdapterBit) != 0;
    const char *label = adapter ? "ADPT IN     :" : "ONLY RECH:";
    int16_t e = WriteAlignString(5, static_cast<int16_t>(y), label, static_cast<int16_t>(mid + 2),
                                 0, DgTextColor());
    if (adapter) return;
    char volts[32];
    std::memset(volts, 0, sizeof volts);
    uint16_t wAd = 0;
    int16_t low = DgReadBattery(&wAd, volts);
    uint16_t attr = static_cast<uint16_t>(DgTextColor() | (low != 0 ? kTextFailure : 0));
    WriteAlignString(static_cast<int16_t>(e + 8), static_cast<int16_t>(y), volts,
                     static_cast<int16_t>(mid - e), 0, attr);
}

void DgMenuDrawInfo(DgMenu *m) {
    if (m->nInfoLines == 0) return;
    int maxX = GetMaxScrX(), h = m->nRowHeight;
    InfoLine1(maxX, h + 2);
    if (m->nInfoLines > 1) InfoLine2(maxX, 2 * h + 2);
    if (m->nInfoLines > 2) {
        char text[512];
        if (DgFormatNandInfoLine(0, text) == 0)
            WriteAlignString(5, static_cast<int16_t>(3 * h + 2), text,
                             static_cast<int16_t>(maxX + 1), 0, DgTextColor());
    }
    int16_t y = static_cast<int16_t>((m->nInfoLines + 1) * h - 1);
    DrawLine(0, y, static_cast<int16_t>(maxX), y, 0);
}

void DgMenuDrawSerial(DgMenu *, int bottom) {
    TadInfo tad;
    char text[48];
    if (ReadTADInfo(&tad) != 0) {
        std::snprintf(text, sizeof text, "SERIAL NO: %s", "            ");
    } else {
        char serial[kTadSerialSize + 1];
        if (DgTadFieldText(serial, sizeof serial, tad.szSerialNo, sizeof tad.szSerialNo) == 0)
            return; // never written
        std::snprintf(text, sizeof text, "SERIAL NO: %s", serial);
    }
    WriteAlignString(5, static_cast<int16_t>(bottom + 2), text,
                     static_cast<int16_t>(GetMaxScrX() - 5), 0, DgTextColor());
}

void DgMainMenuDraw(DgMenu *m) {
    DgMenuDraw(m);
    TadInfo tad;
    if (ReadTADInfo(&tad) != 0) return;
    char name[kTadNameSize + 1];
    if (DgTadFieldText(name, sizeof name, tad.szTadName, sizeof tad.szTadName) == 0) return;
    DgRect r;
    DgMenuRowRect(m, kMainSettingsRow, &r);
    ClearSetArea(static_cast<int16_t>(r.x0 + 2), r.y0, static_cast<int16_t>(r.x1 - 1), r.y1, 0);
    char text[96];
    std::snprintf(text, sizeof text, "%s %s/%XH", m->pItems[kMainSettingsRow].pszLabel, name,
                  static_cast<unsigned>(tad.wLcdContrast));
    DgMenuRowText(m, kMainSettingsRow, text);
    DgLcdFreqInit();
    if (m->pResults && m->pResults[kMainSettingsRow].bMarked)
        InverseSetArea(static_cast<int16_t>(r.x0 + 2), r.y0, static_cast<int16_t>(r.x1 - 1), r.y1);
}
