// Screen helpers, input events and the verdict prompt: the run mode, the text attribute,
// the yielding sleep, the pen scanner, the wait for a key and the two-choice prompt.
#pragma once

#include <cstdint>

#include "platform/records.h"
#include "platform/sdklib.h"

// Bit 0 set: unattended; the verdict prompt answers OK and the key wait returns at once.
extern uint32_t DgRunMode;
constexpr uint32_t kRunUnattended = 0x1;

// A rectangle, bounds inclusive.
struct DgRect {
    int16_t x0, y0, x1, y1;
};

bool DgRectContains(const DgRect *r, int x, int y);

int DgSetRunMode(int mode);
uint32_t DgGetRunMode();

// Text attribute for WriteAlignString by the device's character set.
constexpr uint16_t kTextFailure = 0x1; // added for failure texts and warning values
constexpr uint16_t kTextChoice = 0xE;  // added for the two choice texts of the prompt
uint16_t DgTextColor();

void DgSleep(int n); // OSSleep units; 0 yields; never more than 4096 at once

// One poll without sleeping: -1 pen lift (x, y set), a key code, or 0 for neither.
int ScanPenPositionEx(int16_t *x, int16_t *y);
void DgDrainInput();
int DgWaitKey(); // key code, 0 for a pen lift, 0 at once when unattended

int DgAskChoice(const char *question, const char *left, const char *right, int redSide);
int DgAskOkNg(); // 1 OK, 0 NG

// The walk over a key group's records that every reader of keys makes. A type-16 record
// (kEntryKeyOther) ends it: the event is cleared there unless kWalkKeepOnOther is given.
// Each key-press record before it (each record at all with kWalkAnyRecord) hands its code to
// onKey(int code), which returns true to end the walk. True when onKey ended it.
constexpr unsigned kWalkAnyRecord = 0x1;   // records of any type are taken as keys
constexpr unsigned kWalkKeepOnOther = 0x2; // a type-16 record ends the walk, the event stays
template <typename OnKey>
bool DgWalkKeyGroup(DgEvent *ev, unsigned flags, OnKey onKey) {
    int n = DgEventEntryCount(ev);
    for (int i = 0; i < n; ++i) {
        const DgSingleEvent &e = ev->entries[i];
        if (e.type == kEntryKeyOther) {
            if (!(flags & kWalkKeepOnOther)) ClearEvent(ev);
            return false;
        }
        if (!(flags & kWalkAnyRecord) && e.type != kEntryKeyPress) continue;
        if (onKey(static_cast<int>(e.wCode))) return true;
    }
    return false;
}

// Whether a key group holds a type-16 record whose code is wanted(code): space and the keys
// outside the key table arrive that way.
template <typename Wanted>
bool DgKeyGroupHasOther(const DgEvent *ev, Wanted wanted) {
    int n = DgEventEntryCount(ev);
    for (int i = 0; i < n; ++i)
        if (ev->entries[i].type == kEntryKeyOther && wanted(ev->entries[i].wCode)) return true;
    return false;
}
