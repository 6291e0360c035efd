// The reliability item list: one hardware test per row, then the select-all row.
#include "menus/groups.h"
#include "platform/sdklib.h"
#include "production/checksum.h"
#include "production/nand.h"
#include "runs/reliability.h"
#include "tests/battery.h"
#include "tests/clock.h"
#include "tests/cpu_calc.h"
#include "tests/keyboard.h"
#include "tests/lcd_test.h"
#include "tests/led.h"
#include "tests/ram.h"
#include "usb/usb_tests.h"

namespace {

// Supplies the item table that the reliability menu, its run and its result screens share, one
// test function per row. Small wrappers give tests that take arguments, or whose result is not
// used, the plain form a row calls. A row's position is also its index into the stored results, so
// the order of the table decides which counts belong to which test.
int32_t RomItem() {
    return DgFlashDataCheck(1);
}

// The operator is away: the clock test's screens are not judged.
int32_t RtcItem() {
    DgRtcTest(1, 1);
    return 1;
}

// Reports 1 whatever the dongle test does.
int32_t UsbItem() {
    ClearScreen(0);
    DrawRect(0, 0, GetMaxScrX(), GetMaxScrY(), 0);
    DgDongleAutoTest();
    return 1;
}

char g_szRom[] = "1.ROM";
char g_szSdram[] = "2.SDRAM";
char g_szFlash[] = "3.FLASH";
char g_szCpu[] = "4.CPU/CAL";
char g_szLcd[] = "5.LCD";
char g_szKey[] = "6.KEY";
char g_szRtc[] = "7.RTC";
char g_szUsb[] = "8.USB";
char g_szBattery[] = "9.BATTERY";
char g_szBkled[] = "A.BKLED";
char g_szLed[] = "B.LED";
char g_szPreset[] = "P.PRESET";
char g_szEnd[] = "";

} // namespace

// "P.PRESET" has to stay the last row before the end entry, because the counting loops leave it
// out by subtracting one.
const DgMenuItem DgReliabilityItemList[] = {
    {g_szRom, RomItem},           {g_szSdram, DgRamFullTest},  {g_szFlash, DgFlashBadBlockCheck},
    {g_szCpu, DgCpuCalcTest},     {g_szLcd, DgLcdPatternTest}, {g_szKey, DgNoKeyTest},
    {g_szRtc, RtcItem},           {g_szUsb, UsbItem},          {g_szBattery, DgBatteryInfoTest},
    {g_szBkled, DgBackLightTest}, {g_szLed, DgLedTest},        {g_szPreset, DgNullTest},
    {g_szEnd, DgNullTest},
};
