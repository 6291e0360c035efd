// SD card tests of a card slot (1 A:, 2 B:): the read/write test of a test file left on
// the card, and the information screen of the card's registers.
#pragma once

#include <cstdint>

struct DgCardInfo;

int16_t DgSdRwTest(uint16_t slot);   // 1 OK, 0 NG
int16_t DgSdCardInfo(uint16_t slot); // 1 shown, 0 no card
void DgShowCardInfo(const DgCardInfo *info);
