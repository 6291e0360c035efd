// The system core library's double-precision arithmetic on the host's IEEE 754 doubles;
// with fault.fpu_single each operation is rounded to single precision.
#include "device.h"
#include "platform/corelib.h"

using sim::Dev;

namespace {

double Operate(const char *name, double a, double b, char op) {
    sim::Device &d = Dev();
    d.enter(name);
    if (d.fpu.faultSingle) {
        sim::kFaultFpuSingle.fires();
        float fa = static_cast<float>(a), fb = static_cast<float>(b);
        float r = op == '-' ? fa - fb : op == '/' ? fa / fb : fa * fb;
        return r;
    }
    return op == '-' ? a - b : op == '/' ? a / b : a * b;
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
