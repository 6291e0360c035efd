// Entry routines of the test groups opened from the main menu.
#pragma once

#include <cstdint>

int32_t DgLbTestMenu();
int32_t DgMbTestMenu();
int32_t DgFaTestMenu();
int32_t DgFlashUtilityMenu();
int32_t DgEvaluationMenu();
