// The USB test menu.
#pragma once

#include <cstdint>

int32_t DgUsbTestMenu();
