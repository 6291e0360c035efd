// Touch panel tests: free drawing per contact, five target circles, a two-contact point
// screen, then the operator's verdict.
#pragma once

#include <cstdint>

struct DgTouchCircle {
    int32_t nX, nY, nRadius;
};

int32_t DgTabletTest(); // the three screens, then the verdict: 1 OK, 0 NG

// Each screen runs until Enter or FUNC is pressed.
void DgTestPenWriteEx();
void DgTouchCircleTest();
void DgTouchPointTest();
