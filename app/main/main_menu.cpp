// Start-up: the shell's set-up of the device, then the main menu for as long as it runs.
#include "main/main_menu.h"

#include <cstring>

#include "main/info_panel.h"
#include "main/tools.h"
#include "menus/groups.h"
#include "platform/sdklib.h"
#include "production/nand.h"
#include "runs/reliability.h"
#include "shell/input.h"
#include "shell/menu.h"
#include "shell/model_name.h"
#include "usb/usb_menu.h"

// Control enters at DgEntry, which gathers the arguments and the program path and hands over to
// DgMain. DgMain sets the device up once through DgShellInit, then calls DgMainMenu in a loop,
// which builds the menu afresh from the constant row table on each pass.
static char g_szRow0[] = "1.L/B TEST";
static char g_szRow1[] = "2.M/B TEST";
static char g_szRow2[] = "3.F/A TEST";
static char g_szRow3[] = "4.FLS Utility";
static char g_szRow4[] = "5.Evaluation";
static char g_szRow5[] = "6.Reliability";
static char g_szRow6[] = "7.USB TEST";
static char g_szRow7[] = "8.TP FW Refresh ";
static char g_szRow8[] = "9.RESET";
static char g_szRow9[] = "A.Version Info";
static char g_szEnd[] = "";

static const DgMenuItem kMainMenu[] = {
    {g_szRow0, DgLbTestMenu},       {g_szRow1, DgMbTestMenu},     {g_szRow2, DgFaTestMenu},
    {g_szRow3, DgFlashUtilityMenu}, {g_szRow4, DgEvaluationMenu}, {g_szRow5, DgReliabilityMenu},
    {g_szRow6, DgUsbTestMenu},      {g_szRow7, DgTpFwRefresh},    {g_szRow8, DgReset},
    {g_szRow9, DgVersionInfo},      {g_szEnd, DgNullTest},
};

constexpr unsigned kMainMenuFlags =
    kMenuInvertTitle | kMenuTwoColumns | kMenuSerialLine | kMenuNoMarks | kMenuHotkeyRuns; // 0x487

int DgMainMenu() {
    char title[32];
    std::memset(title, 0, sizeof title);
    title[0] = '&';
    PrintfXY(10, 10, "DgDskMain");
    DgModelName(title + 1);
    // The bound is the room left without the terminator: after '&' and a 5-letter model name it is
    // 32 - 6 - 1 = 25, enough for the 11 characters added here.
    std::strncat(title, " DIAGNOSTIC", sizeof title - std::strlen(title) - 1);
    DgMenu menu;
    DgMenuInit(&menu, title, kMainMenu, kMainMenuFlags);
    // These settings must follow DgMenuInit, which fills in the engine's own values.
    menu.pfnDrawScreen = DgMainMenuDraw;
    menu.nFirstLine = 4; // the title line and three information lines
    menu.nInfoLines = 3;
    menu.nRowHeight = 20;
    DgMenuRun(&menu);
    return 1;
}

int DgShellInit() {
    DgSetRunMode(0);
    SetSystemVariable(7, 2, 0);
    SetSystemVariable(16, 1, 1);
    SetSystemVariable(3, 218, 218);
    SetAutoPowerOff(0, 1);
    rgbSetBkColor(0xFFFFFF);
    rgbSetColor(0x000000);
    SetCursorType(0);
    SetFontType(16);
    ReadBootVerEx(); // the boot version the information panel shows
    ClearScreen(0);
    ClearAllEvents();
    return 1;
}

int DgMain(uint32_t, uint32_t, uint32_t) {
    uint16_t saved71 = SetSystemVariable(71, 2, 0);
    DgShellInit();
    ClearAllEvents();
    // Events left over from one run are dropped before the next, so that a stale key cannot act on
    // the new menu.
    while (DgMainMenu() != 0)
        ClearAllEvents();
    SetSystemVariable(71, 2, saved71);
    return 0;
}

static char g_szProgramPath[80];

extern "C" int DgEntry(int argc, char **argv) {
    uint32_t a = 0, b = 0, c = 0;
    if (argc == 4) {
        // The arguments are taken as four raw bytes each, not as digits, so each pointer must have
        // at least four readable bytes behind it.
        std::memcpy(&a, argv[1], sizeof a);
        std::memcpy(&b, argv[2], sizeof b);
        std::memcpy(&c, argv[3], sizeof c);
        // At most 79 characters are copied; the static buffer starts zeroed, so its last byte
        // still terminates a longer path.
        std::strncpy(g_szProgramPath, argv[0], sizeof g_szProgramPath - 1);
    } else {
        GetCurrentPathA(g_szProgramPath, sizeof g_szProgramPath);
    }
    return DgMain(a, b, c);
}
