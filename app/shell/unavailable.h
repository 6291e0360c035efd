// The screen of a row whose test is not part of this build.
#pragma once

#include <cstdint>

int32_t DgNotAvailable(const char *name); // shows the notice for a second; returns 0
