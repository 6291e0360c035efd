// LED indicator test: the three elements on one after the other and off again, each shown
// as a coloured square while it is on, and the indicator device operations it uses.
#pragma once

#include <cstdint>

#include "platform/sdklib.h"

extern DgHandle hIndicator; // the open indicator device while the test runs, else 0

void DgLedOpen();
uint32_t DgLedGetState();
void DgLedSetState(uint32_t state);
void DgLedClose();

int32_t DgLedTest(); // always 1: the operator compares the LED with the screen
