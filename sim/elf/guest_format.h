// printf-style formatting of a program's format string with its arguments as the ARM
// calling convention passed them (int and long 32-bit, long long and double 64-bit).
#pragma once

#include <string>

#include "elf/marshal.h"

namespace sim::elf {

std::string FormatGuest(const char *format, ArgWords &args);

} // namespace sim::elf
