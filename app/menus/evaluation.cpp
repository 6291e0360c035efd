// The evaluation list (rows marked one by one, no select-all row) and the SRAM menu
// behind its RAM row.
#include "menus/groups.h"
#include "production/checksum.h"
#include "production/nand.h"
#include "runs/chamber.h"
#include "shell/input.h"
#include "tests/battery.h"
#include "tests/clock.h"
#include "tests/cpu_calc.h"
#include "tests/keyboard.h"
#include "tests/lcd_test.h"
#include "tests/led.h"
#include "tests/ram.h"
#include "tests/sd_card.h"
#include "tests/touch_test.h"
#include "usb/usb_menu.h"

// Two menus are run here through DgRunGroup: the evaluation list and, nested inside it, the SRAM
// menu, whose result becomes the result of the RAM row. Rows call routines without parameters, so
// small wrappers supply fixed arguments or replace a test's own result with the operator's answer.
static int32_t RomGrid() {
    return DgFlashDataCheck(1);
}

// The test's return value is dropped; the operator's answer, asked for after the test has run,
// decides the row.
static int32_t RtcThenVerdict() {
    DgRtcTest(1, 1);
    return DgAskOkNg();
}

static int32_t LedThenVerdict() {
    DgLedTest();
    return DgAskOkNg();
}

static int32_t CardSlot2Info() {
    return DgSdCardInfo(2);
}

// Labels are numbered in place at the question mark, so they must be writable arrays, and no two
// rows may share one.
static char g_szEvTablet[] = "?.TABLET";
static char g_szEvRom[] = "?.ROM";
static char g_szEvRam[] = "?.RAM";
static char g_szEvBadFlash[] = "?.CHK BAD FLASH";
static char g_szEvCpu[] = "?.CPU/CAL";
static char g_szEvLcd[] = "?.LCD";
static char g_szEvKey[] = "?.KEY";
static char g_szEvRtc[] = "?.RTC";
static char g_szEvUsb[] = "?.USB";
static char g_szEvBattery[] = "?.BATTERY";
static char g_szEvBkled[] = "?.BKLED";
static char g_szEvLed[] = "?.LED";
static char g_szEvTemperature[] = "?.TEMPERATURE";
static char g_szEvHumidity[] = "?.HUMIDITY";
static char g_szEvEnd[] = "";

static const DgMenuItem kEvaluationTable[] = {
    {g_szEvTablet, DgTabletTest},
    {g_szEvRom, RomGrid},
    {g_szEvRam, DgSramTestMenu},
    {g_szEvBadFlash, DgFlashBadBlockCheck},
    {g_szEvCpu, DgCpuCalcTest},
    {g_szEvLcd, DgLcdPatternTest},
    {g_szEvKey, DgKeyboardTest},
    {g_szEvRtc, RtcThenVerdict},
    {g_szEvUsb, DgUsbTestMenu},
    {g_szEvBattery, DgBatteryInfoTest},
    {g_szEvBkled, DgBackLightTest},
    {g_szEvLed, LedThenVerdict},
    {g_szEvTemperature, DgTemperatureMenu},
    {g_szEvHumidity, DgHumidityMenu},
    {g_szEvEnd, DgNullTest},
};

static char g_szEvCard[] = "?.Micro SD";
static char g_szEvCardEnd[] = "";
// Merged into the list only when at least two drives answer removable; with one drive the row does
// not appear.
static const DgMenuItem kEvaluationCardTable[] = {
    {g_szEvCard, CardSlot2Info},
    {g_szEvCardEnd, DgNullTest},
};

// These labels carry fixed numbers, so moving a row means changing its text as well.
static char g_szSram00[] = "1.  00H";
static char g_szSram55[] = "2.  55H";
static char g_szSramAA[] = "3.  AAH";
static char g_szSramFF[] = "4.  FFH";
static char g_szSramFull[] = "5. FULL TEST";
static char g_szSramEnd[] = "";

static const DgMenuItem kSramTable[] = {
    {g_szSram00, DgSramRow00}, {g_szSram55, DgSramRow55},     {g_szSramAA, DgSramRowAA},
    {g_szSramFF, DgSramRowFF}, {g_szSramFull, DgRamFullTest}, {g_szSramEnd, DgNullTest},
};

// Zero keeps the engine's row height and first line, but DgRunGroup stores nInfoLines as given, so
// both menus get no information lines.
static const DgGroupLayout kEngineLayout = {0, 0, 0};

// Without kMenuSelectAll, the 0x08 in the production groups' 0x0E, the last row is an ordinary
// test.
int32_t DgEvaluationMenu() {
    return DgRunGroup("&EVALUATION", kEvaluationTable, kEvaluationCardTable,
                      kMenuTwoColumns | kMenuSerialLine, &kEngineLayout); // 0x06
}

// With a null card table DgRunGroup skips the drive count and uses kSramTable itself.
int32_t DgSramTestMenu() {
    return DgRunGroup("&SRAM TEST", kSramTable, nullptr,
                      kMenuTwoColumns | kMenuSerialLine | kMenuHotkeyRuns, &kEngineLayout); // 0x406
}
