// Test groups not yet part of this build.
#include "menus/groups.h"

#include "shell/unavailable.h"

int32_t DgLbTestMenu() { return DgNotAvailable("L/B TEST"); }
int32_t DgMbTestMenu() { return DgNotAvailable("M/B TEST"); }
int32_t DgFaTestMenu() { return DgNotAvailable("F/A TEST"); }
int32_t DgFlashUtilityMenu() { return DgNotAvailable("FLS UTILITY"); }
int32_t DgEvaluationMenu() { return DgNotAvailable("EVALUATION"); }
