// The tools of the main menu: touch-panel firmware refresh, reset, version screen.
#pragma once

#include <cstdint>

int32_t DgTpFwRefresh();
int32_t DgReset();
int32_t DgVersionInfo();
