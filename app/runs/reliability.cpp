// The reliability menu: its state, its rows and the unattended mode while it is open.
#include "runs/reliability.h"

#include <cstdio>
#include <cstring>

#include "menus/groups.h"
#include "shell/input.h"
#include "shell/value_entry.h"

// Holds the state of the reliability run and drives the menu that edits it. Opening the menu
// switches to unattended mode and clears the state, which also sets the defaults the rows start
// from. The rows then change the loop target, the halt flag and the item selection in that one
// record, and the row drawer shows the first two beside their labels. START zeroes the counts and
// goes on into the run, while CONTINUE enters the run directly with the counts as they stand.
DgReliabilityStateRecord DgReliabilityState;

namespace {

char g_szItem[] = "1.ITEM";
char g_szLoopSet[] = "2.LOOP SET";
char g_szRecord[] = "3.RECORD";
char g_szError[] = "4.ERROR";
char g_szClear[] = "5.CLEAR ALL DATA";
char g_szHaltGo[] = "6.ERR HALT/GO";
char g_szStart[] = "7.START";
char g_szContinue[] = "8.CONTINUE";
char g_szEnd[] = "";

const DgMenuItem kReliabilityTable[] = {
    {g_szItem, DgReliabilityItems},
    {g_szLoopSet, DgReliabilityLoopSet},
    {g_szRecord, DgReliabilityRecord},
    {g_szError, DgReliabilityErrors},
    {g_szClear, DgReliabilityClear},
    {g_szHaltGo, DgReliabilityHaltGo},
    {g_szStart, DgReliabilityStart},
    {g_szContinue, DgReliabilityRun},
    {g_szEnd, DgNullTest},
};

// These two are zero-based positions in kReliabilityTable. A row inserted above them must move
// them as well, or the values are drawn beside the wrong labels.
constexpr int kLoopSetRow = 1;
constexpr int kHaltGoRow = 5;
constexpr unsigned kReliabilityMenuFlags = kMenuTwoColumns | kMenuSerialLine | kMenuNoMarks; // 0x86
constexpr unsigned kItemListFlags =
    kMenuTwoColumns | kMenuSelectAll | kMenuKeepResults | kMenuNoRunKeys; // 0x3A

} // namespace

int32_t DgReliabilityMenu() {
    // The bit is OR-ed in and later masked out, so the other run mode bits survive the menu.
    DgSetRunMode(static_cast<int>(DgGetRunMode() | kRunUnattended));
    DgReliabilityClear();
    DgMenu menu;
    DgMenuInit(&menu, "&RELIABILITY", kReliabilityTable, kReliabilityMenuFlags);
    menu.pfnDrawRows = DgReliabilityDrawRows;
    int32_t result = DgMenuRun(&menu);
    // Every way out of the menu comes back here: the rest of the program is attended again.
    DgSetRunMode(static_cast<int>(DgGetRunMode() & ~kRunUnattended));
    return result;
}

// Builds the text anew at each call, so a changed value shows at the next draw. After a clear the
// two special rows read "2.LOOP SET:100000" and "6.ERR HALT/GO:GO".
void DgReliabilityDrawRows(DgMenu *m) {
    const DgReliabilityStateRecord &s = DgReliabilityState;
    for (int i = 0; i < m->nRowCount; ++i) {
        const char *label = m->pItems[i].pszLabel;
        char text[80];
        if (i == kLoopSetRow)
            std::snprintf(text, sizeof text, "%s:%lu", label,
                          static_cast<unsigned long>(s.dwLoopTarget));
        else if (i == kHaltGoRow)
            std::snprintf(text, sizeof text, "%s:%s", label, s.wErrHalt == 1 ? "HALT" : "GO");
        else
            std::snprintf(text, sizeof text, "%s", label);
        DgMenuRowText(m, i, text);
    }
}

int32_t DgReliabilityClear() {
    DgReliabilityStateRecord &s = DgReliabilityState;
    std::memset(&s, 0, sizeof s);
    s.dwLoopTarget = kReliabilityDefaultLoops;
    // The last row, "P.PRESET", is no test: 12 rows give 11 items. The marking loop below runs to
    // nItems inclusive to reach that row too.
    s.nItems = static_cast<int16_t>(DgMenuCountRows(DgReliabilityItemList) - 1);
    s.wErrHalt = 0;
    for (int i = 0; i <= s.nItems && i < kMenuMaxRows; ++i)
        s.aItems[i].bMarked = 1; // every item, and the select-all row
    return 1;
}

int32_t DgReliabilityItems() {
    DgMenu menu;
    DgMenuInit(&menu, "&RELIABILITY ITEM", DgReliabilityItemList, kItemListFlags);
    // Points the menu at the stored results, so the marks outlive this local menu and are there
    // for the run and the lists.
    menu.pResults = DgReliabilityState.aItems;
    return DgMenuRun(&menu);
}

int32_t DgReliabilityHaltGo() {
    DgReliabilityState.wErrHalt = static_cast<int16_t>((DgReliabilityState.wErrHalt + 1) % 2);
    return 1;
}

int32_t DgReliabilityLoopSet() {
    DgLoopsDialog(&DgReliabilityState.dwLoopTarget);
    return 1;
}

int32_t DgReliabilityStart() {
    DgReliabilityStateRecord &s = DgReliabilityState;
    // Only the progress is zeroed; the marks, the loop target and the halt flag stay as the
    // operator set them.
    s.dwLoopsPast = 0;
    int items = DgMenuCountRows(DgReliabilityItemList) - 1;
    for (int i = 0; i < items && i < kMenuMaxRows; ++i) {
        DgItemResult &r = s.aItems[i];
        r.bDone = 0;
        r.nResult = 0;
        r.nRuns = 0;
        r.nFails = 0;
    }
    return DgReliabilityRun();
}

int32_t DgReliabilityRun() {
    return DgReliabilityRunTable(DgReliabilityItemList);
}
