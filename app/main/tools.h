// The tools of the main menu: touch-panel firmware refresh, reset, version screen.
#pragma once

#include <cstdint>

int32_t DgTpFwRefresh(); // shell/tp_fw.cpp
int32_t DgReset();       // shell/reset.cpp
int32_t DgVersionInfo(); // shell/version_info.cpp
