// Input helpers and the verdict prompt.
#include "shell/input.h"

#include <cstring>

#include "platform/sdklib.h"

// Turns the platform's event records into simple answers: a pen position, a key code or one of two
// choices. The readers fetch an event into a DgEvent, tell key groups from pen groups and walk the
// entries; a pen answer is taken on the lift, not on the touch. DgRunMode is the shared state: its
// kRunUnattended bit makes DgWaitKey and DgAskOkNg answer without an operator.
uint32_t DgRunMode = 0;

// Both edges count, so a rectangle from 0 to 20 covers 21 positions and neighbours with a common
// edge both contain it.
bool DgRectContains(const DgRect *r, int x, int y) {
    return x >= r->x0 && x <= r->x1 && y >= r->y0 && y <= r->y1;
}

// Replaces the whole mode word, so a caller changing one bit must pass the others along.
int DgSetRunMode(int mode) {
    DgRunMode = static_cast<uint32_t>(mode);
    return mode;
}

uint32_t DgGetRunMode() {
    return DgRunMode;
}

// The device is asked on every call and nothing is kept: code page 2 gives 0x100, any other 0x200.
uint16_t DgTextColor() {
    MasterIdInfo info;
    GetMasterIDInfo(&info);
    return info.wCodePage == 2 ? 0x100 : 0x200;
}

void DgSleep(int n) {
    if (n == 0) {
        OSSleep(0);
        return;
    }
    // A long sleep is split: 10000 becomes 4096, 4096 and 1808.
    while (n > 4096) {
        OSSleep(4096);
        n -= 4096;
    }
    OSSleep(static_cast<uint32_t>(n));
}

static void ClearRecord(DgEvent *ev) {
    std::memset(ev, 0, sizeof *ev);
}

// x and y are written only when the result is -1; otherwise the caller's values stay as they were.
int ScanPenPositionEx(int16_t *x, int16_t *y) {
    DgEvent ev;
    ClearRecord(&ev);
    int result = 0;
    if (GetPenEvent(&ev) == 0) return 0;
    WriteComDebugMsg("ScanPenPositionEx event.type %d\n", static_cast<int>(ev.type));
    if (ev.type == kEvKeyGroup) {
        // The first key press wins; a type-16 entry ahead of it clears the event and leaves the
        // result 0.
        DgWalkKeyGroup(&ev, 0, [&result](int key) {
            result = key;
            return true;
        });
    } else if (ev.type == kEvPenGroup) {
        int n = DgEventEntryCount(&ev);
        for (int i = 0; i < n; ++i) {
            const DgSingleEvent &e = ev.entries[i];
            WriteComDebugMsg("pSingleEvent->type %d\n", static_cast<int>(e.type));
            if (e.type == kEntryPenLift) {
                WriteComDebugMsg("Common   PENUP\n");
                result = -1;
                *x = static_cast<int16_t>(e.wCode);
                *y = static_cast<int16_t>(e.wY);
                break;
            }
        }
    }
    return result;
}

// Throws away key presses and pen lifts until a scan finds neither.
void DgDrainInput() {
    int16_t x, y;
    while (ScanPenPositionEx(&x, &y) != 0) {
    }
}

// One pass of the polling convention on a record that is not zeroed first.
static void PollInto(DgEvent *ev) {
    DgSleep(0);
    ClearEvent(ev);
    // GetEvent is called only once a test has reported something, and the key test runs only when
    // no pen event is waiting.
    if (TestPendEvent(ev) == 1 || TestKeyEvent(ev) == 1) GetEvent(ev);
}

int DgWaitKey() {
    if (DgRunMode & kRunUnattended) {
        Delay(50);
        return 0;
    }
    // Input from before the call must not end the wait.
    ClearAllEvents();
    DgEvent ev;
    ClearRecord(&ev);
    for (;;) {
        PollInto(&ev);
        if (ev.type != kEvKeyGroup && ev.type != kEvPenGroup) continue;
        int n = DgEventEntryCount(&ev);
        int pressed = 0;
        if (ev.type == kEvKeyGroup && DgWalkKeyGroup(&ev, 0, [&pressed](int key) {
                pressed = key;
                return true;
            }))
            return pressed;
        for (int i = 0; i < n; ++i) {
            // A touch only drops the record; the wait goes on until the lift arrives.
            if (ev.entries[i].type == kEntryPenDown) {
                ClearEvent(&ev);
                break;
            }
            if (ev.entries[i].type == kEntryPenLift) {
                ClearEvent(&ev);
                return 0;
            }
        }
    }
}

// Draws the question, the red half and the two choices.
static void DrawChoice(const char *question, const char *left, const char *right, int redSide) {
    // On a screen 160 wide, w is 80 and q is 40: the texts are placed at 40 and 120, and redSide 1
    // fills x from 81 to 159.
    int maxX = GetMaxScrX(), maxY = GetMaxScrY();
    int w = (maxX + 1) / 2, q = (maxX + 1) / 4;
    ClearScreen(0);
    DrawRect(0, 0, maxX, maxY, 0);
    WriteAlignString(w, 2, question, maxX - 1, 2, DgTextColor());
    DrawLine(0, 20, maxX, 20, 0);
    // The old colour is put back right after the fill, so the two labels are not drawn in red.
    uint32_t prev = rgbSetColor(0xFF0000);
    FillRect(redSide * w + 1, 21, w * (redSide + 1) - 1, maxY, 0);
    rgbSetColor(prev);
    int y = (maxY + 1 - 20) / 2 - 10;
    WriteAlignString(q, y, left, w, 2, DgTextColor() | kTextChoice);
    WriteAlignString(3 * q, y, right, w, 2, DgTextColor() | kTextChoice);
}

int DgAskChoice(const char *question, const char *left, const char *right, int redSide) {
    // DrawChoice multiplies by this value, so anything but 0 or 1 would put the red half off the
    // screen.
    redSide = redSide != 0 ? 1 : 0;
    // Input left from the previous screen must not answer this question.
    DgDrainInput();
    DrawChoice(question, left, right, redSide);
    int w = (GetMaxScrX() + 1) / 2;
    DgEvent ev;
    for (;;) {
        DgSleep(0);
        ClearRecord(&ev);
        ClearEvent(&ev);
        GetEvent(&ev);
        int n = DgEventEntryCount(&ev);
        if (ev.type == kEvKeyGroup) {
            int chosen = -1;
            DgWalkKeyGroup(&ev, 0, [&](int key) {
                // A key is matched by its low byte against the first character of each label, so a
                // label has to begin with its key, as "NG(N)" does with N.
                unsigned char c = static_cast<unsigned char>(key & 0xFF);
                if (c == static_cast<unsigned char>(left[0]))
                    chosen = 0;
                else if (c == static_cast<unsigned char>(right[0]))
                    chosen = 1;
                return chosen >= 0;
            });
            if (chosen >= 0) return chosen;
        } else if (ev.type == kEvPenGroup) {
            for (int i = 0; i < n; ++i) {
                if (ev.entries[i].type != kEntryPenLift) continue;
                int x = static_cast<int16_t>(ev.entries[i].wCode);
                int y = static_cast<int16_t>(ev.entries[i].wY);
                return (x < w && y > 20) ? 0 : 1;
            }
        }
    }
}

int DgAskOkNg() {
    if (DgRunMode & kRunUnattended) return 1;
    // NG is the left choice and OK the right, so the index returned, 0 or 1, is already the
    // verdict.
    return DgAskChoice("Test Result is OK or NG?", "NG(N)", "OK(O)", 1);
}
