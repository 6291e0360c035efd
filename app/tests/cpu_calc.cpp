// CPU calculation test: 62 + 4 - 33, / 33, / 9 %, * 8 in double precision through the core
// library's arithmetic; single precision or a wrong library falls outside the window.
#include "tests/cpu_calc.h"

#include "platform/corelib.h"
#include "platform/sdklib.h"
#include "shell/input.h"

namespace {

constexpr double kWindowLow = 88.88888888;
constexpr double kWindowHigh = 88.88888889;

void DgCpuWrite(int16_t maxX, int16_t y, const char *text) {
    WriteAlignString(static_cast<int16_t>((maxX + 1) / 2), y, text, static_cast<int16_t>(maxX - 9),
                     2, DgTextColor());
}

} // namespace

double DgCpuCalculate() {
    double r = CoreDoubleSub(66.0, 33.0); // the 62 + 4 of the key sequence
    r = CoreDoubleDiv(r, 33.0);
    r = CoreDoubleDiv(r, 0.09);   // "9%"
    return CoreDoubleMul(r, 8.0); // "M+" adds nothing
}

int DgCpuResultInWindow(double r) {
    return r >= kWindowLow && r <= kWindowHigh ? 1 : 0;
}

int32_t DgCpuCalcTest() {
    int16_t maxX = GetMaxScrX(), maxY = GetMaxScrY();
    ClearScreen(0);
    DrawRect(0, 0, maxX, maxY, 0);
    DgCpuWrite(maxX, 60, "62+4-33/33/9%M+*8");
    DgCpuWrite(maxX, 80, "=");
    int verdict = DgCpuResultInWindow(DgCpuCalculate());
    // The result shown is fixed text, not a formatting of the result.
    DgCpuWrite(maxX, 100, verdict ? "88.88888888" : "ERROR!");
    Delay(300);
    return verdict;
}
