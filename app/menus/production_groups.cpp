// The production-stage groups: L/B (loaded board), M/B (main board) and F/A (final
// assembly), with the card row of the second slot for M/B and F/A.
#include <cstring>

#include "menus/groups.h"
#include "platform/sdklib.h"
#include "shell/input.h"
#include "tests/battery.h"
#include "tests/clock.h"
#include "tests/keyboard.h"
#include "tests/lcd_test.h"
#include "tests/led.h"
#include "tests/sd_card.h"
#include "tests/touch_test.h"
#include "usb/serial_link.h"
#include "usb/usb_tests.h"

// The operator judges what the LCD test showed.
static int32_t MainLcdThenVerdict() {
    DgMainLcdTest();
    return DgAskOkNg();
}

// The RTC result is not judged on these rows: seeing the device come back is the test.
static int32_t RtcPasses() {
    DgRtcTest(1, 1);
    return 1;
}

static int32_t Battery12s() {
    return DgBatteryHLTest(12);
}
static int32_t UsbSerialRow() {
    return DgUsbSerialNumber();
}
static int32_t CardSlot2ReadWrite() {
    return DgSdRwTest(2);
}

int32_t DgTabletTouchWait() {
    int maxX = GetMaxScrX(), maxY = GetMaxScrY();
    ClearScreen(0);
    DrawRect(0, 0, static_cast<int16_t>(maxX), static_cast<int16_t>(maxY), 0);
    WriteAlignString(static_cast<int16_t>((maxX + 1) / 2), 100, "Tablet Test",
                     static_cast<int16_t>(maxX - 4), 2, DgTextColor());
    DgEvent ev;
    std::memset(&ev, 0, sizeof ev);
    do {
        GetEvent(&ev);
    } while (ev.type != kEvPenGroup); // a key does not end it
    return 1;
}

// Labels are numbered in place, one text per row.
static char g_szLbLcd[] = "1.Main LCD";
static char g_szLbLcm[] = "2.LCM";
static char g_szLbPreset[] = "P.PRESET";
static char g_szLbEnd[] = "";

static const DgMenuItem kLbTable[] = {
    {g_szLbLcd, MainLcdThenVerdict},
    {g_szLbLcm, DgTabletTest},
    {g_szLbPreset, DgNullTest},
    {g_szLbEnd, DgNullTest},
};

static char g_szMbLcd[] = "?.Main LCD";
static char g_szMbKey[] = "?.Key";
static char g_szMbAdapter[] = "?.Adapter IN";
static char g_szMbBattery[] = "?.Battery";
static char g_szMbTablet[] = "?.Tablet";
static char g_szMbRtc[] = "?.RTC";
static char g_szMbLed[] = "?.LED";
static char g_szMbUsbHost[] = "?.USB host test";
static char g_szMbPreset[] = "P.PRESET";
static char g_szMbEnd[] = "";

static const DgMenuItem kMbTable[] = {
    {g_szMbLcd, MainLcdThenVerdict},
    {g_szMbKey, DgMbKeyTest},
    {g_szMbAdapter, DgAdapterTest},
    {g_szMbBattery, Battery12s},
    {g_szMbTablet, DgTabletTouchWait},
    {g_szMbRtc, RtcPasses},
    {g_szMbLed, DgLedTest},
    {g_szMbUsbHost, DgHidTest},
    {g_szMbPreset, DgNullTest},
    {g_szMbEnd, DgNullTest},
};

static char g_szMbCard[] = "?.Micro SD";
static char g_szMbCardEnd[] = "";
static const DgMenuItem kMbCardTable[] = {
    {g_szMbCard, CardSlot2ReadWrite},
    {g_szMbCardEnd, DgNullTest},
};

static char g_szFaMem[] = "?.MEM";
static char g_szFaLcd[] = "?.LCD";
static char g_szFaKeyboard[] = "?.KeyBoard";
static char g_szFaTablet[] = "?.TABLET";
static char g_szFaRtc[] = "?.RTC";
static char g_szFaLed[] = "?.LED";
static char g_szFaUsbHost[] = "?.USB host test";
static char g_szFaUsbSn[] = "?.USB S/N";
static char g_szFaPreset[] = "P.PRESET";
static char g_szFaEnd[] = "";

static const DgMenuItem kFaTable[] = {
    {g_szFaMem, DgMemoryTestList},    {g_szFaLcd, MainLcdThenVerdict},
    {g_szFaKeyboard, DgKeyboardTest}, {g_szFaTablet, DgTabletTest},
    {g_szFaRtc, RtcPasses},           {g_szFaLed, DgLedTest},
    {g_szFaUsbHost, DgHidTest},       {g_szFaUsbSn, UsbSerialRow},
    {g_szFaPreset, DgNullTest},       {g_szFaEnd, DgNullTest},
};

static char g_szFaCard[] = "?.Micro SD";
static char g_szFaCardEnd[] = "";
static const DgMenuItem kFaCardTable[] = {
    {g_szFaCard, CardSlot2ReadWrite},
    {g_szFaCardEnd, DgNullTest},
};

// Two columns, serial-number line, last row selects all.
constexpr unsigned kGroupFlags = kMenuTwoColumns | kMenuSerialLine | kMenuSelectAll; // 0x0E

int32_t DgLbTestMenu() {
    static const DgGroupLayout kLayout = {30, 0, 0};
    return DgRunGroup("&L/B TEST", kLbTable, nullptr, kGroupFlags, &kLayout);
}

int32_t DgMbTestMenu() {
    static const DgGroupLayout kLayout = {0, 3, 2}; // two information lines above the rows
    return DgRunGroup("&M/B TEST", kMbTable, kMbCardTable, kGroupFlags, &kLayout);
}

int32_t DgFaTestMenu() {
    static const DgGroupLayout kLayout = {22, 0, 0};
    return DgRunGroup("&F/A TEST", kFaTable, kFaCardTable, kGroupFlags, &kLayout);
}
