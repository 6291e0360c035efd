// Keyboard tests: the 50-key layout, the main-board key lists per model, and the three
// tests that walk the key events. Walks stop at the record's last real entry.
#include "tests/keyboard.h"

#include <cstring>

#include "platform/sdklib.h"
#include "shell/input.h"
#include "shell/model_name.h"
#include "shell/timer.h"

constexpr uint16_t kKeyTextAttr = 0x100; // these screens use the fixed attribute

const DgKeyBox DgKeyLayout[kKeyLayoutCount] = {
    {10, 25, 50, 40, 0xB1, "APPS"},      {65, 20, 100, 35, 0x91, "Symb"},
    {140, 25, 180, 40, 0x03, "UP"},      {225, 20, 260, 35, 0x95, "Help"},
    {275, 25, 315, 40, 0x01, "Esc"},     {65, 45, 100, 60, 0xB2, "Plat"},
    {110, 45, 135, 75, 0x02, "LEFT"},    {185, 45, 210, 75, 0x04, "RIGHT"},
    {225, 45, 260, 60, 0xB4, "View"},    {10, 55, 50, 70, 0xE047, "Home"},
    {65, 70, 100, 85, 0xB3, "Num"},      {140, 65, 180, 80, 0x05, "DOWN"},
    {225, 70, 260, 85, 0x93, "Menu"},    {275, 55, 315, 70, 0xB5, "CAS"},
    {10, 90, 45, 105, 0x41, "A"},        {60, 90, 95, 105, 0x42, "B"},
    {110, 90, 145, 105, 0x43, "C"},      {160, 90, 195, 105, 0x44, "D"},
    {210, 90, 245, 105, 0x45, "E"},      {260, 90, 295, 105, 0x0C, "Del"},
    {10, 115, 45, 130, 0x46, "F"},       {60, 115, 95, 130, 0x47, "G"},
    {110, 115, 145, 130, 0x48, "H"},     {160, 115, 195, 130, 0x49, "I"},
    {210, 115, 245, 130, 0x4A, "J"},     {260, 115, 295, 130, 0x4B, "K"},
    {10, 140, 45, 155, 0x4C, "L"},       {60, 140, 95, 155, 0x4D, "M"},
    {110, 140, 145, 155, 0x4E, "N"},     {160, 140, 195, 155, 0x4F, "O"},
    {210, 140, 295, 155, 0x0D, "Enter"}, {15, 160, 60, 175, 0x50, "P"},
    {75, 160, 110, 175, 0x51, "Q"},      {125, 160, 160, 175, 0x52, "R"},
    {175, 160, 210, 175, 0x53, "S"},     {225, 160, 260, 175, 0x54, "T"},
    {15, 180, 60, 195, 0xB6, "Alpha"},   {75, 180, 110, 195, 0x55, "U"},
    {125, 180, 160, 195, 0x56, "V"},     {175, 180, 210, 195, 0x57, "W"},
    {225, 180, 260, 195, 0x58, "X"},     {15, 200, 60, 215, 0x8B, "Shift"},
    {75, 200, 110, 215, 0x59, "Y"},      {125, 200, 160, 215, 0x5A, "Z"},
    {175, 200, 210, 215, 0x33, "#"}, // the "#" key gives the code of the digit 3
    {225, 200, 260, 215, 0xB7, ":"},     {35, 220, 80, 235, 0x30, "0"},
    {95, 220, 130, 235, 0xB8, "."},      {145, 220, 210, 235, 0x20, "Space"},
    {225, 220, 260, 235, 0xB9, ";"},
};

// Every key of a main-board list stands in the same place, so only the asked key shows.
#define DG_NARROW 140, 80, 180, 120
#define DG_WIDE 120, 80, 200, 120

static const DgKeyBox kMbKeysK51[] = {
    {DG_NARROW, 0x39, "9"}, {DG_NARROW, 0x49, "I"}, {DG_NARROW, 0x4A, "J"},
    {DG_NARROW, 0x4E, "N"}, {DG_WIDE, 0x9E, "SYL"}, {DG_WIDE, 0x22, "TAB"},
    {DG_WIDE, 0x96, "SAV"}, {DG_WIDE, 0x0D, "ENT"}, {DG_WIDE, 0x20, "SPC"},
};
static const DgKeyBox kMbKeysK62[] = {
    {DG_NARROW, 0x39, "9"}, {DG_NARROW, 0x84, "F1"}, {DG_NARROW, 0x20, "SPC"},
    {DG_NARROW, 0x56, "V"}, {DG_WIDE, 0x03, "UP"},   {DG_WIDE, 0x22, "TAB"},
    {DG_WIDE, 0x44, "D"},   {DG_WIDE, 0x51, "Q"},    {DG_WIDE, 0x57, "W"},
};
static const DgKeyBox kMbKeysK63[] = {
    {DG_NARROW, 0x39, "9"}, {DG_NARROW, 0x84, "F1"}, {DG_NARROW, 0x20, "SPC"},
    {DG_NARROW, 0x4E, "N"}, {DG_WIDE, 0x42, "B"},    {DG_WIDE, 0x4B, "k"},
    {DG_WIDE, 0x0D, "ENT"}, {DG_WIDE, 0x45, "E"},    {DG_WIDE, 0x57, "W"},
};
static const DgKeyBox kMbKeysR17[] = {{DG_NARROW, 0x01, "ESC"}, {DG_NARROW, 0xD1, "FUNC"}};
static const DgKeyBox kMbKeysDefault[] = {
    {DG_NARROW, 0x02, "LEFT"}, {DG_NARROW, 0x47, "SIN"}, {DG_NARROW, 0x48, "COS"},
    {DG_WIDE, 0xB1, "Apps"},   {DG_WIDE, 0xB4, "View"},  {DG_NARROW, 0x51, "7"},
    {DG_WIDE, 0x04, "RIGHT"},
};

#undef DG_NARROW
#undef DG_WIDE

#define DG_LIST(model, keys)                                                                       \
    { model, keys, sizeof keys / sizeof keys[0] }
// Searched in this order; the first code found in the name wins.
static const DgMbKeyList kMbKeyLists[] = {
    DG_LIST("K51", kMbKeysK51), DG_LIST("K62", kMbKeysK62),       DG_LIST("K63", kMbKeysK63),
    DG_LIST("R17", kMbKeysR17), DG_LIST(nullptr, kMbKeysDefault),
};
#undef DG_LIST

const DgMbKeyList *DgMbKeyListFor(const char *shortModel) {
    const DgMbKeyList *list = kMbKeyLists;
    for (; list->pszModel != nullptr; ++list)
        if (std::strstr(shortModel, list->pszModel) != nullptr) return list;
    return list;
}

uint8_t DgKeyIndexOf(uint16_t code) {
    uint8_t i = 0;
    for (; i < kKeyLayoutCount; ++i)
        if (DgKeyLayout[i].dwCode == code) break;
    return i;
}

static void DrawKeyBox(const DgKeyBox *k, int16_t width) {
    DrawRect(static_cast<int16_t>(k->x1), static_cast<int16_t>(k->y1), static_cast<int16_t>(k->x2),
             static_cast<int16_t>(k->y2), 0);
    WriteAlignString(static_cast<int16_t>((k->x1 + k->x2) / 2 + 2),
                     static_cast<int16_t>((k->y1 + k->y2) / 2 - 5), k->szLabel, width, 2,
                     kKeyTextAttr);
}

// Clears the record and fetches an event when a key event waits; no sleep.
static void PollKey(DgEvent *ev) {
    std::memset(ev, 0, sizeof *ev);
    ClearEvent(ev);
    if (TestKeyEvent(ev) == 1) GetEvent(ev);
}

// Marks the first key of the event not yet marked; a type-16 entry ends the walk.
static bool MarkNewKey(DgEvent *ev, uint8_t *pressed) {
    return DgWalkKeyGroup(ev, 0, [pressed](int key) {
        uint8_t row = DgKeyIndexOf(static_cast<uint16_t>(key));
        if (row >= kKeyLayoutCount || pressed[row]) return false;
        const DgKeyBox &k = DgKeyLayout[row];
        pressed[row] = 1;
        InverseSetArea(static_cast<int16_t>(k.x1 + 1), static_cast<int16_t>(k.y1 + 1),
                       static_cast<int16_t>(k.x2 - 1), static_cast<int16_t>(k.y2 - 1));
        return true;
    });
}

static void FramedScreen(int maxX, int maxY) {
    ClearScreen(0);
    DrawRect(0, 0, static_cast<int16_t>(maxX), static_cast<int16_t>(maxY), 0);
}

int32_t DgKeyboardTest() {
    int maxX = GetMaxScrX(), maxY = GetMaxScrY();
    int16_t mid = static_cast<int16_t>((maxX + 1) / 2);
    FramedScreen(maxX, maxY);
    MasterIdInfo info;
    GetMasterIDInfo(&info);
    if (info.wHwOption & 0x2) {
        WriteAlignString(mid, 105, "No Keyboard!", static_cast<int16_t>(maxX - 4), 2, kKeyTextAttr);
        Delay(200);
        return 1;
    }
    int16_t oldFont = SetFontType(17);
    DrawRect(1, 18, static_cast<int16_t>(maxX - 1), static_cast<int16_t>(maxY - 1), 0);
    WriteAlignString(mid, 5, "KeyBoard Test", static_cast<int16_t>(maxX - 4), 2, kKeyTextAttr);
    for (const DgKeyBox &k : DgKeyLayout)
        DrawKeyBox(&k, 28);
    DgTime timer;
    DgTimerStart(&timer);
    uint8_t pressed[kKeyLayoutCount];
    std::memset(pressed, 0, sizeof pressed);
    uint16_t nMarked = 0;
    int32_t result = 0;
    DgEvent ev;
    for (;;) {
        PollKey(&ev);
        if (ev.type == kEvKeyGroup) {
            if (MarkNewKey(&ev, pressed)) {
                DgTimerStart(&timer);
                ++nMarked;
            }
            if (nMarked == kKeyLayoutCount) {
                result = 1;
                break;
            }
        } else if (DgTimerElapsed(&timer, 6) == 1) {
            break; // 6 s since the start or the last new key
        }
    }
    SetFontType(oldFont);
    return result;
}

// True when the event holds a press of code before any type-16 entry.
static bool PressedInEvent(DgEvent *ev, uint32_t code) {
    return DgWalkKeyGroup(ev, 0, [code](int key) { return static_cast<uint32_t>(key) == code; });
}

int32_t DgMbKeyTest() {
    int maxX = GetMaxScrX(), maxY = GetMaxScrY();
    FramedScreen(maxX, maxY);
    char szModel[16];
    DgModelName(szModel);
    const DgMbKeyList *list = DgMbKeyListFor(szModel);
    int16_t width = static_cast<int16_t>(maxX + 1);
    WriteAlignString(static_cast<int16_t>((maxX + 1) / 2), 5, "MB KEY TEST", width, 2,
                     kKeyTextAttr);
    DgTime timer; // one limit for the whole list
    DgTimerStart(&timer);
    DgEvent ev;
    for (uint16_t i = 0; i < list->nCount; ++i) {
        const DgKeyBox &k = list->pKeys[i];
        DrawKeyBox(&k, width);
        for (;;) {
            PollKey(&ev);
            if (ev.type == kEvKeyGroup) {
                if (PressedInEvent(&ev, k.dwCode)) break;
            } else if (DgTimerElapsed(&timer, 10) == 1) {
                return 0; // the asked key's box stays on the screen
            }
        }
        ClearSetArea(static_cast<int16_t>(k.x1), static_cast<int16_t>(k.y1),
                     static_cast<int16_t>(k.x2), static_cast<int16_t>(k.y2), 0);
    }
    return 1;
}

static bool HasOtherKeyEntry(const DgEvent *ev) {
    return ev->type == kEvKeyGroup && DgKeyGroupHasOther(ev, [](uint16_t) { return true; });
}

int32_t DgNoKeyTest() {
    DgTime timer;
    DgTimerStart(&timer);
    int maxX = GetMaxScrX(), maxY = GetMaxScrY();
    FramedScreen(maxX, maxY);
    WriteAlignString(static_cast<int16_t>((maxX + 1) / 2), 60, " RELIABLITY KEY TEST...",
                     static_cast<int16_t>(maxX - 9), 2, DgTextColor());
    DgEvent ev; // kept between passes; cleared once so the first look reads no stale bytes
    std::memset(&ev, 0, sizeof ev);
    for (;;) {
        DgSleep(0);
        if (DgTimerElapsed(&timer, 3) == 1) return 1;
        if (TestPendEvent(&ev) != 1 && TestKeyEvent(&ev) != 1) continue;
        GetEvent(&ev);
        if (HasOtherKeyEntry(&ev)) {
            ClearAllEvents();
            return 0;
        }
    }
}
