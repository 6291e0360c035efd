// Screen helpers, input events and the verdict prompt: the run mode, the text attribute,
// the yielding sleep, the pen scanner, the wait for a key and the two-choice prompt.
#pragma once

#include <cstdint>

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
