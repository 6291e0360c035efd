// Menu screen: frame, title line, column divider, rows with their highlight, OK/NG marks.
#include "platform/sdklib.h"
#include "shell/menu.h"
#include "shell/panel.h"

// Paints a menu in layers: frame, title, information lines, serial line, column divider, rows and
// last the OK/NG marks. DgMenuDraw sets that order and hands the rows to pfnDrawRows when it is
// set. Row text, highlights and marks take their places from DgMenuRowRect, so they stay aligned.
// The select-all row gets neither highlight nor mark from the drawing here.
static bool IsSelectAllRow(const DgMenu *m, int row) {
    return (m->nFlags & kMenuSelectAll) && row == m->nRowCount - 1;
}

void DgMenuDraw(DgMenu *m) {
    int maxX = GetMaxScrX(), maxY = GetMaxScrY(), h = m->nRowHeight;
    ClearScreen(0);
    // Read while the screen is blank: the reads take time, and no half-drawn menu (nor the
    // screen before it) should stand meanwhile.
    DgPanelData panel;
    DgReadPanelData(m, &panel);
    DrawRect(0, 0, static_cast<int16_t>(maxX), static_cast<int16_t>(maxY), 0);
    DgMenuDrawTitle(m);
    if (m->nInfoLines != 0) DgMenuDrawInfoFrom(m, &panel);
    int bottom = maxY;
    if (m->nFlags & kMenuSerialLine) {
        // At 240 pixels and height 20 the line is at 239 - 19 = 220, where DgMenuHitTest also
        // starts the footer.
        bottom = maxY - (h - 1);
        DrawLine(0, static_cast<int16_t>(bottom), static_cast<int16_t>(maxX),
                 static_cast<int16_t>(bottom), 0);
        DgMenuDrawSerialFrom(m, bottom, &panel);
    }
    if (m->nFlags & kMenuTwoColumns) {
        int16_t mid = static_cast<int16_t>((maxX + 1) / 2);
        // Stops at bottom, which was raised above if there is a serial line, so the divider does
        // not cut through it.
        DrawLine(mid, static_cast<int16_t>(m->nFirstLine * h), mid, static_cast<int16_t>(bottom),
                 0);
    }
    if (m->pfnDrawRows)
        m->pfnDrawRows(m);
    else
        DgMenuDrawRows(m);
    // Marks come after the rows, so that a row's highlight cannot invert them.
    if (m->pResults && !(m->nFlags & kMenuNoMarks)) DgMenuDrawMarks(m);
}

void DgMenuDrawTitle(DgMenu *m) {
    int maxX = GetMaxScrX(), h = m->nRowHeight;
    WriteAlignString(static_cast<int16_t>((maxX + 1) / 2), 4, m->szTitle,
                     static_cast<int16_t>(maxX), 2, DgTextColor());
    // Inversion changes the pixels already there, so the title is written first; the inset spares
    // the frame and the line at y = h.
    if (m->nFlags & kMenuInvertTitle)
        InverseSetArea(static_cast<int16_t>(m->nLeft + 1), static_cast<int16_t>(m->nTop + 1),
                       static_cast<int16_t>(m->nRight - 1), static_cast<int16_t>(h - 1));
    DrawLine(0, static_cast<int16_t>(h), static_cast<int16_t>(maxX), static_cast<int16_t>(h), 0);
}

void DgMenuDrawRows(DgMenu *m) {
    for (int i = 0; i < m->nRowCount; ++i) {
        DgRect r;
        DgMenuRowRect(m, i, &r);
        // The text is indented by 3 pixels, and the width is reduced by the same 3 to end at the
        // row's edge.
        WriteAlignString(static_cast<int16_t>(r.x0 + 3), static_cast<int16_t>(r.y0 + 2),
                         m->pItems[i].pszLabel, static_cast<int16_t>(r.x1 - r.x0 - 3), 0,
                         DgTextColor());
        if (m->pResults && m->pResults[i].bMarked && !IsSelectAllRow(m, i))
            InverseSetArea(static_cast<int16_t>(r.x0 + 2), r.y0, static_cast<int16_t>(r.x1 - 1),
                           r.y1);
    }
}

void DgMenuDrawMarks(DgMenu *m) {
    for (int i = 0; i < m->nRowCount; ++i) {
        // A cleared record has nResult 0, which would show as NG, so bDone must be checked first.
        if (IsSelectAllRow(m, i) || m->pResults[i].bDone == 0) continue;
        DgRect r;
        DgMenuRowRect(m, i, &r);
        // For a row ending at x = 159 the mark starts at 139.
        DgDrawVerdict(r.x1 - 20, r.y0 + 1, m->pResults[i].nResult);
    }
}

void DgDrawVerdict(int x, int y, int pass) {
    // The current colour is saved here and put back at the end, so that later drawing keeps its
    // own.
    uint32_t prev = rgbGetColor();
    if (pass != 0) {
        rgbSetColor(0x0000FF);
        WriteAlignString(static_cast<int16_t>(x), static_cast<int16_t>(y), "OK", 100, 0,
                         DgTextColor());
    } else {
        rgbSetColor(0xFF0000);
        WriteAlignString(static_cast<int16_t>(x), static_cast<int16_t>(y), "NG", 100, 0,
                         DgTextColor() | kTextFailure);
    }
    rgbSetColor(prev);
}

// Does not erase what is there, so a caller replacing a label clears the row first, as
// DgMainMenuDraw does. Text beyond 79 characters is cut.
void DgMenuRowText(DgMenu *m, int row, const char *text) {
    DgRect r;
    DgMenuRowRect(m, row, &r);
    char buf[80];
    DgRowText(buf, text, row, sizeof buf);
    WriteAlignString(static_cast<int16_t>(r.x0 + 3), static_cast<int16_t>(r.y0 + 2), buf,
                     static_cast<int16_t>(GetMaxScrX() - r.x0 - 3), 0, DgTextColor());
}
