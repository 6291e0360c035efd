// The system core library's double-precision arithmetic on the host's IEEE 754 doubles;
// with fault.fpu_single each operation is rounded to single precision.
#include "device.h"
#include "platform/corelib.h"

using sim::Dev;

namespace {

double Operate(const char *name, double a, double b, char op) {
    sim::Device &d = Dev();
    d.enter(name);
    return d.fpu.operate(a, b, op);
}

} // namespace

extern "C" {

double CoreDoubleSub(double a, double b) {
    return Operate("CoreDoubleSub", a, b, '-');
}
double CoreDoubleDiv(double a, double b) {
    return Operate("CoreDoubleDiv", a, b, '/');
}
double CoreDoubleMul(double a, double b) {
    return Operate("CoreDoubleMul", a, b, '*');
}

} // extern "C"
