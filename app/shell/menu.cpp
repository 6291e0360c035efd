// Menu engine: records, geometry, input dispatch and the running of rows.
#include "shell/menu.h"

#include <cstring>

#include "platform/sdklib.h"

// Keeps a menu's rows, screen geometry and marks in step. DgMenuInit comes first, because the row
// height, first line and row count it sets are what the rest relies on. DgMenuRowRect turns a row
// into a rectangle and DgMenuHitTest a tap into a row; both work out nLastLine again, so a changed
// area or flag takes effect. DgMenuToggleRow changes marks and pixels together, and DgMenuVerdict
// reduces the results to one value.
const DgHotkey DgHotkeyTable[kHotkeyCount] = {
    {'1', 'Y'}, {'2', 'Z'}, {'3', '3'}, {'4', 'U'}, {'5', 'V'}, {'6', 'W'}, {'7', 'Q'}, {'8', 'R'},
    {'9', 'S'}, {'A', 'A'}, {'B', 'B'}, {'C', 'C'}, {'D', 'D'}, {'E', 'E'}, {0, '0'},
};

static int LastLine(const DgMenu *m) {
    int h = m->nRowHeight > 0 ? m->nRowHeight : 1;
    // With an area from 0 to 239 and 20 pixels a line this is 240 / 20 - 1 = 11, or 10 when the
    // serial line takes the last one.
    int last = (m->nBottom - m->nTop + 1) / h - 1;
    return (m->nFlags & kMenuSerialLine) ? last - 1 : last;
}

// Row slots in a column. A screen too short for the header and footer lines still gets
// one, so that the geometry never divides by zero or puts columns left of the screen.
static int RowSlots(const DgMenu *m) {
    int slots = m->nLastLine - m->nFirstLine + 1;
    return slots > 0 ? slots : 1;
}

char DgRowChar(int index) {
    // Rows 0 to 8 give '1' to '9', row 9 gives 'A' and row 14 gives 'E'.
    return index < 9 ? static_cast<char>('1' + index) : static_cast<char>('A' + (index - 9));
}

// The table must end with an empty, non-null label. Labels are patched in place, so a second count
// finds no "?" left to replace.
int DgMenuCountRows(const DgMenuItem *table) {
    int n = 0;
    for (; table[n].pszLabel[0] != '\0'; ++n)
        if (table[n].pszLabel[0] == '?') table[n].pszLabel[0] = DgRowChar(n);
    return n;
}

// Works on a copy and leaves the label alone; with a positive size the result is always
// terminated, cut to size - 1 characters if need be.
void DgRowText(char *buf, const char *label, int index, int size) {
    if (size <= 0) return;
    int n = 0;
    for (; n < size - 1 && label[n] != '\0'; ++n)
        buf[n] = label[n];
    buf[n] = '\0';
    if (n > 0 && buf[0] == '?') buf[0] = DgRowChar(index);
}

int DgMenuInit(DgMenu *menu, const char *title, const DgMenuItem *table, unsigned flags) {
    // Clears pResults, nInfoLines and the draw hooks too, so a caller sets those after this call.
    std::memset(menu, 0, sizeof *menu);
    menu->nRight = static_cast<uint16_t>(GetMaxScrX());
    menu->nBottom = static_cast<uint16_t>(GetMaxScrY());
    menu->pItems = table;
    int rows = DgMenuCountRows(table);
    // A results array holds kMenuMaxRows records; rows past it cannot be kept.
    menu->nRowCount = static_cast<uint16_t>(rows < kMenuMaxRows ? rows : kMenuMaxRows);
    menu->nFlags = flags & 0xFFFF;
    menu->nRowHeight = 20;
    menu->nFirstLine = 1;
    // LastLine reads the area, the flags and the row height, so this has to follow their
    // assignment.
    menu->nLastLine = static_cast<uint16_t>(LastLine(menu));
    // The first character is a marker and is skipped; the test keeps title + 1 from passing the
    // end of an empty title.
    if (title[0] != '\0') {
        std::strncpy(menu->szTitle, title + 1, sizeof menu->szTitle - 1);
        menu->szTitle[sizeof menu->szTitle - 1] = '\0';
    }
    return 1;
}

void DgMenuRowRect(DgMenu *m, int row, DgRect *out) {
    m->nLastLine = static_cast<uint16_t>(LastLine(m));
    int slots = RowSlots(m);
    int column = row / slots, line = row % slots;
    int half = (m->nRight - m->nLeft) / 2;
    int x0 = m->nLeft + column * half;
    int x1 = (m->nFlags & kMenuTwoColumns) ? x0 + half : m->nRight;
    int y0 = (m->nFirstLine + line) * m->nRowHeight;
    out->x0 = static_cast<int16_t>(x0);
    out->y0 = static_cast<int16_t>(y0);
    out->x1 = static_cast<int16_t>(x1);
    out->y1 = static_cast<int16_t>(y0 + m->nRowHeight);
}

// The return value tells whether the touch began in the cell, while inside follows the last lift
// seen, so a pen that slides off cancels the tap.
int DgPenTrack(int x, int y, const DgRect *cell, int *inside) {
    *inside = 0;
    if (!DgRectContains(cell, x, y)) return 0;
    *inside = 1;
    int16_t nx, ny;
    while (ScanPenPositionEx(&nx, &ny) == -1)
        *inside = DgRectContains(cell, nx, ny) ? 1 : 0;
    return 1;
}

uint16_t DgMenuHitTest(DgMenu *m, int x, int y) {
    int h = m->nRowHeight > 0 ? m->nRowHeight : 1;
    m->nLastLine = static_cast<uint16_t>((m->nBottom - m->nTop + 1) / h - 1);
    DgRect head = {static_cast<int16_t>(m->nLeft), static_cast<int16_t>(m->nTop),
                   static_cast<int16_t>(m->nRight), static_cast<int16_t>(h * m->nFirstLine)};
    if (DgRectContains(&head, x, y)) return kNoRow;
    if (m->nFlags & kMenuSerialLine) {
        --m->nLastLine;
        DgRect foot = {static_cast<int16_t>(m->nLeft), static_cast<int16_t>((m->nLastLine + 1) * h),
                       static_cast<int16_t>(m->nRight), static_cast<int16_t>(m->nBottom)};
        if (DgRectContains(&foot, x, y)) return kNoRow;
    }
    int slots = RowSlots(m);
    // Taps always divide the screen into two columns, whatever the layout flag says.
    int w = (GetMaxScrX() + 1) / 2;
    int column = x / w;
    DgRect cell = {static_cast<int16_t>(column * w), static_cast<int16_t>(y / h * h),
                   static_cast<int16_t>(column * w + w), static_cast<int16_t>(y / h * h + h)};
    int line = (y - h * m->nFirstLine) / h;
    int row = slots * column + line;
    int inside = 0;
    DgPenTrack(x, y, &cell, &inside);
    return (row >= 0 && row < m->nRowCount && inside == 1) ? static_cast<uint16_t>(row) : kNoRow;
}

uint16_t DgMenuHotkeyRow(const DgMenu *menu, int key) {
    char c = static_cast<char>(key & 0xFF);
    for (int i = 0; i < menu->nRowCount; ++i) {
        // P is no key of the table and picks the last row; being inside the loop, it finds nothing
        // in an empty menu.
        if (c == 'P') return static_cast<uint16_t>(menu->nRowCount - 1);
        if (i < kHotkeyCount && c == DgHotkeyTable[i].cKey) return static_cast<uint16_t>(i);
    }
    return kNoRow;
}

// Inverting twice restores the pixels, so each call must go with one change of the row's mark.
static void InvertRow(DgMenu *m, int row) {
    DgRect r;
    DgMenuRowRect(m, row, &r);
    InverseSetArea(static_cast<int16_t>(r.x0 + 2), r.y0, static_cast<int16_t>(r.x1 - 1), r.y1);
}

void DgMenuToggleRow(DgMenu *m, int row) {
    if (row < 0 || row >= m->nRowCount) return;
    DgItemResult *res = m->pResults;
    if (!res) return;
    int last = m->nRowCount - 1;
    // Tested before single choice, so this flag wins when both are set.
    if (m->nFlags & kMenuSelectAll) {
        if (row != last) {
            InvertRow(m, row);
            res[row].bMarked = res[row].bMarked ? 0 : 1;
            return;
        }
        // The last row's old mark sets the direction for all others. Rows already in the wanted
        // state are skipped, since inverting them would make the screen disagree with the marks.
        bool lastMarked = res[last].bMarked != 0;
        for (int i = 0; i < last; ++i) {
            if (!lastMarked && res[i].bMarked == 0) {
                InvertRow(m, i);
                res[i].bMarked = 1;
            } else if (lastMarked && res[i].bMarked == 1) {
                InvertRow(m, i);
                res[i].bMarked = 0;
            }
        }
        res[last].bMarked = lastMarked ? 0 : 1;
        return;
    }
    if (m->nFlags & kMenuSingleChoice) {
        // The other rows are cleared first; choosing the marked row again unmarks it and leaves
        // none.
        for (int i = 0; i < m->nRowCount; ++i) {
            if (i != row && res[i].bMarked == 1) {
                InvertRow(m, i);
                res[i].bMarked = 0;
            }
        }
    }
    InvertRow(m, row);
    res[row].bMarked = res[row].bMarked ? 0 : 1;
}

// Rows that have not run are ignored, so a menu where nothing ran gives 1; any non-zero result, -1
// included, is a pass.
int DgMenuVerdict(const DgItemResult *results, int rowCount) {
    for (int i = 0; i < rowCount && i < kMenuMaxRows; ++i)
        if (results[i].bDone != 0 && results[i].nResult == 0) return 0;
    return 1;
}
