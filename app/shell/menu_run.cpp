// Menu engine: the poll loop that marks and runs rows, and the merging of two tables.
#include <cstring>

#include "platform/sdklib.h"
#include "shell/menu.h"

static void Redraw(DgMenu *m) {
    if (m->pfnDrawScreen)
        m->pfnDrawScreen(m);
    else
        DgMenuDraw(m);
}

static void RunRow(DgMenu *m, int row, int32_t *status) {
    DgItemResult *r = &m->pResults[row];
    int32_t v = m->pItems[row].pfnTest();
    r->nResult = v;
    r->bDone = 1;
    r->bMarked = 0;
    *status = v;
}

static int32_t RunMarkedRows(DgMenu *m) {
    int32_t status = 1;
    for (int j = 0; j < m->nRowCount; ++j) {
        if (m->pResults[j].bMarked == 0) continue;
        int32_t v;
        RunRow(m, j, &v);
        if (v == 0) status = 0;
    }
    Redraw(m);
    return status;
}

// A grouped pen event: a lift on a row marks it; taps never run rows.
static void OnPen(DgMenu *m, DgEvent *ev, uint16_t *lastHit) {
    int n = DgEventEntryCount(ev);
    for (int i = 0; i < n; ++i) {
        const DgSingleEvent &e = ev->entries[i];
        if (e.type != kEntryPenLift) continue;
        *lastHit = DgMenuHitTest(m, static_cast<int16_t>(e.wCode), static_cast<int16_t>(e.wY));
        if (*lastHit < m->nRowCount) {
            DgMenuToggleRow(m, *lastHit);
            if (m->nFlags & kMenuChooseOnly) {
                Delay(50);
                m->nCurRow = *lastHit;
                return;
            }
        }
        ClearEvent(ev);
    }
}

// A grouped key event; returns -1 when the menu is to be left.
static int32_t OnKey(DgMenu *m, DgEvent *ev, uint16_t *lastHit) {
    int32_t status = 0;
    // Every record before a type-16 one is taken as a key, whatever its type, where the other
    // readers take key presses only: the menu acts on the key code alone.
    DgWalkKeyGroup(ev, kWalkAnyRecord, [&](int key) {
        if (key == 1) {
            ClearEvent(ev);
            status = -1;
            return true;
        }
        if ((key == 13 || key == 0xD1) && !(m->nFlags & kMenuNoRunKeys)) {
            ClearEvent(ev);
            status = RunMarkedRows(m);
        } else {
            ClearEvent(ev);
            *lastHit = DgMenuHotkeyRow(m, key);
            if (*lastHit < m->nRowCount) {
                DgMenuToggleRow(m, *lastHit);
                if (m->nFlags & kMenuChooseOnly) {
                    m->nCurRow = *lastHit;
                    Delay(50);
                    return true;
                }
                if (m->nFlags & kMenuHotkeyRuns) {
                    RunRow(m, *lastHit, &status);
                    Redraw(m);
                }
            }
        }
        ClearEvent(ev);
        return false;
    });
    return status;
}

int DgMenuRun(DgMenu *m) {
    PrintfXY(10, 20, "DgDeskRun");
    DgItemResult own[kMenuMaxRows];
    bool ownArray = m->pResults == nullptr;
    if (ownArray) {
        std::memset(own, 0, sizeof own);
        m->pResults = own;
    }
    if (!(m->nFlags & kMenuKeepResults)) std::memset(m->pResults, 0, sizeof own);
    Redraw(m);
    ClearAllEvents();
    uint16_t lastHit = 0;
    for (;;) {
        DgEvent ev;
        DgSleep(0);
        std::memset(&ev, 0, sizeof ev);
        ClearEvent(&ev);
        if (TestPendEvent(&ev) == 1 || TestKeyEvent(&ev) == 1) GetEvent(&ev);
        if (ev.type == kEvPenGroup) {
            OnPen(m, &ev, &lastHit);
        } else if (ev.type == kEvKeyGroup) {
            if (OnKey(m, &ev, &lastHit) == -1) break;
        }
    }
    m->nCurRow = lastHit;
    int verdict = DgMenuVerdict(m->pResults, m->nRowCount);
    // The engine's own array ends with the run; leave no pointer to it behind.
    if (ownArray) m->pResults = nullptr;
    return verdict;
}

static int32_t PassRow() {
    return 1;
}

static char g_szPresetLabel[] = "P.PRESET";
static char g_szEndLabel[] = "";

static bool IsPresetRow(const char *label) {
    static const char kPreset[] = ".PRESET";
    if (label[0] == '\0') return false;
    const char *s = label + 1;
    for (int i = 0; kPreset[i] != '\0' || s[i] != '\0'; ++i) {
        char a = s[i], b = kPreset[i];
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
        if (a != b) return false;
    }
    return true;
}

// Counts without numbering: a "?" row of the second table takes its character from its
// place in the merged table (the card row after eight M/B rows reads "9").
static int CountOnly(const DgMenuItem *table) {
    int n = 0;
    while (table[n].pszLabel[0] != '\0')
        ++n;
    return n;
}

const DgMenuItem *DgMenuMergePreset(const DgMenuItem *first, const DgMenuItem *second) {
    int n1 = CountOnly(first), n2 = CountOnly(second);
    auto *out = static_cast<DgMenuItem *>(
        lmalloc(static_cast<uint32_t>((n1 + n2 + 2) * sizeof(DgMenuItem))));
    if (!out) return first;
    std::memset(out, 0, (n1 + n2 + 2) * sizeof(DgMenuItem));
    int n = 0;
    bool dropped = false;
    const DgMenuItem *tables[2] = {first, second};
    for (const DgMenuItem *t : tables) {
        for (int i = 0; t[i].pszLabel[0] != '\0'; ++i) {
            if (IsPresetRow(t[i].pszLabel))
                dropped = true;
            else
                out[n++] = t[i];
        }
    }
    if (dropped) out[n++] = DgMenuItem{g_szPresetLabel, PassRow};
    out[n] = DgMenuItem{g_szEndLabel, PassRow};
    return out;
}

void DgMenuFreeMerged(const DgMenuItem *merged, const DgMenuItem *first) {
    if (merged && merged != first) _lfree(const_cast<DgMenuItem *>(merged));
}
