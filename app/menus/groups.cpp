// Shared parts of the test groups: the end row, the removable-drive count and the run of a
// group menu with its optional card row.
#include "menus/groups.h"

#include "platform/sdklib.h"

int32_t DgNullTest() {
    return 1;
}

uint16_t DgCountRemovableDrives() {
    uint16_t n = 0;
    char root[3] = {'A', ':', '\0'};
    for (char c = 'A'; c <= 'Z'; ++c) {
        root[0] = c;
        if (_GetDriverType(root) == kDriveRemovable) ++n;
    }
    return n;
}

int32_t DgRunGroup(const char *title, const DgMenuItem *table, const DgMenuItem *card,
                   unsigned flags, const DgGroupLayout *layout) {
    const DgMenuItem *items = table;
    if (card != nullptr && DgCountRemovableDrives() >= 2) items = DgMenuMergePreset(table, card);
    DgMenu menu;
    DgMenuInit(&menu, title, items, flags);
    if (layout->nRowHeight != 0) menu.nRowHeight = layout->nRowHeight;
    if (layout->nFirstLine != 0) menu.nFirstLine = layout->nFirstLine;
    menu.nInfoLines = layout->nInfoLines;
    int32_t result = DgMenuRun(&menu);
    DgMenuFreeMerged(items, table); // the constant group table itself is never released
    return result;
}
