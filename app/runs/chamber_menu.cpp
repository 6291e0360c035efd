// The chamber runs' submenus, settings and run loops; both flavours share one schedule.
#include <cstring>

#include "menus/groups.h"
#include "platform/sdklib.h"
#include "runs/chamber.h"
#include "shell/input.h"
#include "shell/menu.h"

// Connects the temperature and humidity menus to one set of helpers that differ only in the
// Flavour they are given. Opening either submenu resets the shared plan, Setting fills it through
// the dialogs, and Run hands its steps one by one to DgChamberStep. Because there is a single
// plan, opening one flavour's menu discards what was entered under the other.
DgChamberPlanRecord DgChamberPlan;

namespace {

struct Flavour {
    const char *pszSetting; // the settings screen's title
    const char *pszRunning; // the run screen's title
    int nSteps;             // 5 temperature, 3 humidity
};

const Flavour kTemperature = {"TEMPERATURE Test Setting", "TEMPERATURE  Test Running", 5};
const Flavour kHumidity = {"Humidity Test Setting", "Humidity Test Running", 3};

constexpr unsigned kChamberMenuFlags = kMenuTwoColumns | kMenuSerialLine; // 6

// The index counts from 0 while the screens count from 1: index 1 is step 2, a power-off step.
int StepKind(int index) {
    return index % 2 == 0 ? kChamberPowerOn : 0; // steps 1, 3, 5 are power-on steps
}

void Title(const char *text) {
    int maxX = GetMaxScrX();
    ClearScreen(0);
    DrawRect(0, 0, static_cast<int16_t>(maxX), GetMaxScrY(), 0);
    WriteAlignString(static_cast<int16_t>((maxX + 1) / 4), 20, text, static_cast<int16_t>(maxX - 4),
                     0, DgTextColor());
}

void Notice(int y, const char *text) {
    int maxX = GetMaxScrX();
    WriteAlignString(static_cast<int16_t>((maxX + 1) / 4), static_cast<int16_t>(y), text,
                     static_cast<int16_t>(maxX - 4), 0, DgTextColor());
    Delay(300);
}

int32_t Setting(const Flavour &f, bool reset) {
    Title(f.pszSetting);
    // The reset comes before the dialogs, so a step whose dialog is left with Esc stays at 0:00.
    // Without it, as for humidity, such a step keeps its former length.
    if (reset) DgChamberPlanReset();
    int entered = DgChamberLoopsDialog();
    // Both tests are needed, because the loops dialog also accepts a typed 0.
    if (entered == 1 && DgChamberPlan.nLoops != 0) {
        // Esc in one dialog leaves only that dialog.
        for (int i = 0; i < f.nSteps; ++i)
            DgChamberTimeDialog(&DgChamberPlan.aStep[i], StepKind(i), i + 1);
        return 1;
    }
    int maxX = GetMaxScrX();
    ClearScreen(0);
    DrawRect(0, 0, static_cast<int16_t>(maxX), GetMaxScrY(), 0);
    Notice(20, "Loop(s) must > 0 !!!");
    return entered;
}

int32_t Run(const Flavour &f) {
    Title(f.pszRunning);
    if (DgChamberPlan.nLoops == 0) {
        Notice(60, "Please set the test first!!!");
        return 0;
    }
    for (uint32_t i = 0; i < DgChamberPlan.nLoops; ++i) {
        // Loops follow each other without a gap. Two humidity loops run on, off, on, on, off, on,
        // so the last step of one loop and the first of the next are both power-on steps.
        for (int s = 0; s < f.nSteps; ++s) {
            const DgTime &t = DgChamberPlan.aStep[s];
            int16_t r = DgChamberStep(t.wHour, t.wMinute, t.wSecond, StepKind(s), s + 1, i);
            // Only a power-on step can report a stop; it leaves both loops at once and drops the
            // remaining steps.
            if (r == kChamberStopped) return 0;
        }
    }
    return 1;
}

char g_szTempSetting[] = "1.Setting";
char g_szTempStart[] = "2.Start";
char g_szHumSetting[] = "1.Setting";
char g_szHumStart[] = "2.Start";
char g_szEnd[] = "";

const DgMenuItem kTemperatureTable[] = {
    {g_szTempSetting, DgTemperatureSetting},
    {g_szTempStart, DgTemperatureRun},
    {g_szEnd, DgNullTest},
};
const DgMenuItem kHumidityTable[] = {
    {g_szHumSetting, DgHumiditySetting},
    {g_szHumStart, DgHumidityRun},
    {g_szEnd, DgNullTest},
};

int32_t Submenu(const char *title, const DgMenuItem *table) {
    // Start chosen before Setting therefore finds one loop of zero-length steps, not an empty
    // plan.
    DgChamberPlanReset();
    DgMenu menu;
    DgMenuInit(&menu, title, table, kChamberMenuFlags);
    // Adds to the height already in the menu, so it has to follow DgMenuInit; before it the local
    // structure holds no value.
    menu.nRowHeight = static_cast<uint16_t>(menu.nRowHeight + 10);
    return DgMenuRun(&menu);
}

} // namespace

void DgChamberPlanReset() {
    std::memset(&DgChamberPlan, 0, sizeof DgChamberPlan);
    // Run refuses a plan of 0 loops, so the cleared plan needs at least one.
    DgChamberPlan.nLoops = 1;
}

int32_t DgTemperatureMenu() {
    return Submenu("&TEMPERATURE TEST", kTemperatureTable);
}

int32_t DgHumidityMenu() {
    return Submenu("&HUMIDITY TEST", kHumidityTable);
}

int32_t DgTemperatureSetting() {
    return Setting(kTemperature, true);
}

int32_t DgHumiditySetting() {
    return Setting(kHumidity, false);
}

int32_t DgTemperatureRun() {
    return Run(kTemperature);
}

int32_t DgHumidityRun() {
    return Run(kHumidity);
}
