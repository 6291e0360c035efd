// Battery and adapter tests and the battery reading shared with the menu status lines:
// the H/L crossing, the adapter in and out, and the battery information screen.
#pragma once

#include <cstdint>

constexpr int kVoltTextSize = 10; // the voltage text needs this many bytes, NUL included

// Reads the battery: the raw A/D reading, the voltage as text ("4.12", ".56", ".05") in a
// buffer of at least kVoltTextSize bytes. Non-zero when the battery is low.
int16_t DgReadBattery(uint16_t *pwAd, char *szVolts);
// Writes hundredths of a volt as the voltage text: a point before the last two digits.
void DgFormatVolts(int32_t nHundredths, char *szVolts);

int DgBatteryHLTest(int nLimitSeconds); // 1 once both low and high were seen in time
int32_t DgAdapterTest();                // 1 once the adapter was seen in and out in 6 s
int32_t DgBatteryInfoTest();            // always 1: the operator reads the screen
