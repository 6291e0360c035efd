// CPU calculation test: one fixed double-precision calculation, shown as calculator keys,
// whose result must lie in a narrow window.
#pragma once

#include <cstdint>

double DgCpuCalculate();           // 62+4-33/33/9%*8 step by step on the core library
int DgCpuResultInWindow(double r); // 1 when r lies between 88.88888888 and 88.88888889
int32_t DgCpuCalcTest();           // 1 when the result lies in the window
