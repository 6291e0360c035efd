// The system core library: the software floating-point arithmetic that the device's
// compiler calls for double-precision operations, called by name where a test checks it.
#pragma once

extern "C" {

double CoreDoubleSub(double a, double b); // a - b
double CoreDoubleDiv(double a, double b); // a / b
double CoreDoubleMul(double a, double b); // a * b

} // extern "C"
