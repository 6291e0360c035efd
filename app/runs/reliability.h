// The reliability (MTBF) menu.
#pragma once

#include <cstdint>

int32_t DgReliabilityMenu();
