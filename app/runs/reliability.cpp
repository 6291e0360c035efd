// Reliability runs, not yet part of this build.
#include "runs/reliability.h"

#include "shell/unavailable.h"

int32_t DgReliabilityMenu() { return DgNotAvailable("RELIABILITY"); }
