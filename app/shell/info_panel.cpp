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

// Collects the device data behind a menu's information panel and serial line in one DgPanelData
// record, then draws from it. DgReadPanelData fills the record and the functions ending in From
// draw it, so a caller can finish those reads before it touches the screen. DgMenuDrawInfo and
// DgMenuDrawSerial join both steps for callers that hold no record. DgMainMenuDraw draws the whole
// menu, then rewrites one row with the stored name and contrast.
constexpr uint16_t kAdapterBit = 0x4; // GetBatteryType (0): the adapter is in
constexpr int kMainSettingsRow = 3;   // "4.FLS Utility"

// Reads just what the menu will show: with nInfoLines at 2, the IDs, image size and adapter or
// battery are fetched but the NAND line is not.
void DgReadPanelData(const DgMenu *m, DgPanelData *d) {
    std::memset(d, 0, sizeof *d);
    // Zero means success for both statuses, so after the memset a read that was skipped would look
    // like a good one without these -1 values.
    d->nNandStatus = -1;
    d->nTadStatus = -1;
    if (m->nInfoLines > 0) {
        GetMasterIDInfo(&d->id);
        d->dwImageSize = DgGetImageHeader()->dwImageSize;
    }
    if (m->nInfoLines > 1) {
        d->bAdapter = (GetBatteryType(0) & kAdapterBit) != 0;
        uint16_t wAd = 0;
        // With the adapter in, szVolts stays empty and nLow stays 0; InfoLine2 returns before it
        // uses either.
        if (!d->bAdapter) d->nLow = DgReadBattery(&wAd, d->szVolts);
    }
    if (m->nInfoLines > 2) d->nNandStatus = DgFormatNandInfoLine(0, d->szNand);
    if (m->nFlags & kMenuSerialLine) d->nTadStatus = ReadTADInfo(&d->tad);
}

static void InfoLine1(const DgPanelData *d, int maxX, int y) {
    // The precision in "%.*s" stops at the field's size, so a field filled to its last byte is not
    // read past its end; the extra byte holds the terminator.
    char data[sizeof d->id.szDataVer + 1], os[sizeof d->id.szOsVer + 1];
    std::snprintf(data, sizeof data, "%.*s", static_cast<int>(sizeof d->id.szDataVer),
                  d->id.szDataVer);
    std::snprintf(os, sizeof os, "%.*s", static_cast<int>(sizeof d->id.szOsVer), d->id.szOsVer);
    // Whole megabytes, the fraction dropped: 0x2880000 is 40.5 MB and shows as 40M.
    uint16_t wImageMb = static_cast<uint16_t>(d->dwImageSize / 0x100000);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%uM):%s", static_cast<unsigned>(wImageMb), os);
    PrintfXY(5, static_cast<int16_t>(y), "DATA: %s", data);
    PrintfXY(static_cast<int16_t>((maxX + 1) / 2), static_cast<int16_t>(y), "OS(%s", buffer);
}

static void InfoLine2(const DgPanelData *d, int maxX, int y) {
    int16_t mid = static_cast<int16_t>((maxX + 1) / 2);
    char ver[sizeof(DgBootTail::szBootVer) + 1];
    DgBootVersionText(ver);
    PrintfXY(mid, static_cast<int16_t>(y), "BOOT %12s", ver);
    const char *label = d->bAdapter ? "ADPT IN     :" : "ONLY RECH:";
    int16_t e = WriteAlignString(5, static_cast<int16_t>(y), label, static_cast<int16_t>(mid + 2),
                                 0, DgTextColor());
    if (d->bAdapter) return;
    // A non-zero nLow adds the failure attribute to the voltage text.
    uint16_t attr = static_cast<uint16_t>(DgTextColor() | (d->nLow != 0 ? kTextFailure : 0));
    WriteAlignString(static_cast<int16_t>(e + 8), static_cast<int16_t>(y), d->szVolts,
                     static_cast<int16_t>(mid - e), 0, attr);
}

// The record must have been read for the same nInfoLines, since that count decides which fields
// hold data.
void DgMenuDrawInfoFrom(DgMenu *m, const DgPanelData *d) {
    if (m->nInfoLines == 0) return;
    int maxX = GetMaxScrX(), h = m->nRowHeight;
    InfoLine1(d, maxX, h + 2);
    if (m->nInfoLines > 1) InfoLine2(d, maxX, 2 * h + 2);
    if (m->nInfoLines > 2 && d->nNandStatus == 0)
        WriteAlignString(5, static_cast<int16_t>(3 * h + 2), d->szNand,
                         static_cast<int16_t>(maxX + 1), 0, DgTextColor());
    // With a row height of 20 and three lines the rule is at (3 + 1) * 20 - 1 = 79, just above the
    // screen line that starts at 80.
    int16_t y = static_cast<int16_t>((m->nInfoLines + 1) * h - 1);
    DrawLine(0, y, static_cast<int16_t>(maxX), y, 0);
}

void DgMenuDrawInfo(DgMenu *m) {
    DgPanelData d;
    DgReadPanelData(m, &d);
    DgMenuDrawInfoFrom(m, &d);
}

// A failed read prints the caption with blanks, an empty serial field prints nothing, and
// otherwise the number follows the caption.
void DgMenuDrawSerialFrom(DgMenu *, int bottom, const DgPanelData *d) {
    char text[48];
    if (d->nTadStatus != 0) {
        std::snprintf(text, sizeof text, "SERIAL NO: %s", "            ");
    } else {
        char serial[kTadSerialSize + 1];
        if (DgTadFieldText(serial, sizeof serial, d->tad.szSerialNo, sizeof d->tad.szSerialNo) == 0)
            return; // never written
        std::snprintf(text, sizeof text, "SERIAL NO: %s", serial);
    }
    WriteAlignString(5, static_cast<int16_t>(bottom + 2), text,
                     static_cast<int16_t>(GetMaxScrX() - 5), 0, DgTextColor());
}

// Reads the TAD block alone, sparing the panel's other sources.
void DgMenuDrawSerial(DgMenu *m, int bottom) {
    DgPanelData d;
    std::memset(&d, 0, sizeof d);
    d.nTadStatus = ReadTADInfo(&d.tad);
    DgMenuDrawSerialFrom(m, bottom, &d);
}

void DgMainMenuDraw(DgMenu *m) {
    // The menu first; then the block is read again for row 3 and the frame rate, so that a
    // read failing for the serial line alone still shows the settings and applies the rate.
    DgMenuDraw(m);
    TadInfo tad;
    // Either early return keeps the row as DgMenuDraw left it and skips DgLcdFreqInit as well.
    if (ReadTADInfo(&tad) != 0) return;
    char name[kTadNameSize + 1];
    if (DgTadFieldText(name, sizeof name, tad.szTadName, sizeof tad.szTadName) == 0) return;
    DgRect r;
    DgMenuRowRect(m, kMainSettingsRow, &r);
    // The plain label must go first, or the longer text would be written over it.
    ClearSetArea(static_cast<int16_t>(r.x0 + 2), r.y0, static_cast<int16_t>(r.x1 - 1), r.y1, 0);
    char text[96];
    // The contrast is printed in hexadecimal: 26 appears as "/1AH" after the name.
    std::snprintf(text, sizeof text, "%s %s/%XH", m->pItems[kMainSettingsRow].pszLabel, name,
                  static_cast<unsigned>(tad.wLcdContrast));
    DgMenuRowText(m, kMainSettingsRow, text);
    DgLcdFreqInit();
    // The clear above erased the row's highlight.
    if (m->pResults && m->pResults[kMainSettingsRow].bMarked)
        InverseSetArea(static_cast<int16_t>(r.x0 + 2), r.y0, static_cast<int16_t>(r.x1 - 1), r.y1);
}
