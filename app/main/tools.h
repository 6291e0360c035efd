// The tools of the main menu: touch-panel firmware refresh, reset, version screen.
#pragma once

#include <cstdint>

#include "main/tp_fw.h" // DgTpFwRefresh

int32_t DgReset();       // main/reset.cpp
int32_t DgVersionInfo(); // main/version_info.cpp
