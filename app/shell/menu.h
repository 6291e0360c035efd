// Menu engine and menu screen: every list of choices in the program is a table of rows
// (label, test handler) that the operator marks with the pen or hotkeys and runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/input.h"

// A row's action: 1 pass, 0 fail, any other value pass; -1 from a hotkey run (0x400)
// also closes the menu.
using DgTestHandler = int32_t (*)(void);

// One row. Labels are writable: a leading "?" is replaced by the row character once.
struct DgMenuItem {
    char *pszLabel;
    DgTestHandler pfnTest;
};

struct DgItemResult {
    int16_t bMarked; // non-zero: marked for running
    int16_t bDone;   // 1 once the row has run
    int32_t nResult; // the handler's last value
    int32_t nRuns;   // reliability statistics (the engine only clears them)
    int32_t nFails;
};

constexpr int kMenuMaxRows = 30; // rows of a results array
constexpr uint16_t kNoRow = 0xFFFF;

// Menu flags.
constexpr uint32_t kMenuInvertTitle = 0x0001;
constexpr uint32_t kMenuTwoColumns = 0x0002;
constexpr uint32_t kMenuSerialLine = 0x0004;
constexpr uint32_t kMenuSelectAll = 0x0008; // the last row marks / unmarks all others
constexpr uint32_t kMenuKeepResults = 0x0010;
constexpr uint32_t kMenuNoRunKeys = 0x0020; // 13 and 0xD1 are looked up as hotkeys
constexpr uint32_t kMenuChooseOnly = 0x0040;
constexpr uint32_t kMenuNoMarks = 0x0080; // no OK/NG marks
constexpr uint32_t kMenuHotkeyRuns = 0x0400;
constexpr uint32_t kMenuSingleChoice = 0x0800;

struct DgMenu {
    uint16_t nLeft, nTop, nRight, nBottom; // menu area in pixels
    char szTitle[32];                      // the title without its marker character
    void (*pfnDrawRows)(DgMenu *);         // null: DgMenuDrawRows
    void (*pfnDrawScreen)(DgMenu *);       // null: DgMenuDraw
    uint32_t nFlags;                       // kMenu... (16 bits used)
    uint16_t nCurRow;                      // row last hit when the menu was left
    uint16_t nRowCount;                    // rows in pItems, at most kMenuMaxRows
    uint16_t nFirstLine;                   // screen line of the first row slot
    uint16_t nLastLine;                    // screen line of the last row slot
    uint16_t nRowHeight;                   // pixels per screen line
    uint16_t nInfoLines;                   // information lines under the title
    const DgMenuItem *pItems;
    DgItemResult *pResults; // null before the run: the engine's own array is used
};

// Layouts on the device (32-bit pointers) and in the simulator (64-bit).
constexpr size_t kPtr = sizeof(void *);
static_assert(sizeof(DgMenuItem) == 2 * kPtr);
static_assert(sizeof(DgItemResult) == 16 && offsetof(DgItemResult, nResult) == 4);
static_assert(offsetof(DgMenu, szTitle) == 8 && offsetof(DgMenu, pfnDrawRows) == 40);
static_assert(offsetof(DgMenu, nFlags) == 40 + 2 * kPtr);
static_assert(offsetof(DgMenu, nInfoLines) == 54 + 2 * kPtr);
static_assert(offsetof(DgMenu, pItems) == (kPtr == 4 ? 64 : 72));
static_assert(sizeof(DgMenu) == (kPtr == 4 ? 72 : 88));

int DgMenuInit(DgMenu *menu, const char *title, const DgMenuItem *table, unsigned flags);
int DgMenuRun(DgMenu *menu);
int DgMenuCountRows(const DgMenuItem *table);
char DgRowChar(int index);
void DgRowText(char *buf, const char *label, int index, int size);
void DgMenuRowRect(DgMenu *menu, int row, DgRect *out);
uint16_t DgMenuHitTest(DgMenu *menu, int x, int y);
int DgPenTrack(int x, int y, const DgRect *cell, int *inside);
uint16_t DgMenuHotkeyRow(const DgMenu *menu, int key);
void DgMenuToggleRow(DgMenu *menu, int row);
int DgMenuVerdict(const DgItemResult *results, int rowCount);

// A new table of the rows of both (without their ".PRESET" rows) and a final "P.PRESET"
// row, from lmalloc. When memory is short the first table itself is returned; release the
// result with DgMenuFreeMerged, which knows the difference.
const DgMenuItem *DgMenuMergePreset(const DgMenuItem *first, const DgMenuItem *second);
void DgMenuFreeMerged(const DgMenuItem *merged, const DgMenuItem *first);

// Drawing.
void DgMenuDraw(DgMenu *m);
void DgMenuDrawTitle(DgMenu *m);
void DgMenuDrawRows(DgMenu *m);
void DgMenuDrawMarks(DgMenu *m);
void DgDrawVerdict(int x, int y, int pass);
void DgMenuRowText(DgMenu *m, int row, const char *text);

// Hotkeys by row position: row i answers to kDgHotkeyTable[i].cKey.
struct DgHotkey {
    char cRow; // the row character, 0 for the last pair
    char cKey;
};
constexpr int kHotkeyCount = 15;
extern const DgHotkey DgHotkeyTable[kHotkeyCount];
