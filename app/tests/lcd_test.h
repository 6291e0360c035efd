// LCD tests: full-screen colours, line patterns, colour ramps and bars, the backlight level
// test, the backlight device operations and the start-up of the stored LCD frame rate.
#pragma once

#include <cstdint>

void DgMainLcdTest();       // 13 screens; the row asks the verdict afterwards
int32_t DgLcdPatternTest(); // 14 screens, then the verdict: 1 OK, 0 NG
int32_t DgBackLightTest();  // 16 screens; always 1

void DgLcdLinePatterns(); // alternate rows and columns, 4 screens
void DgLcdColorRamps();   // red, blue and green ramps, 3 screens
int32_t DgLcdColorBars(); // colour bars with the four backlight levels; 1

void DgSetBackLight(uint16_t wLevel);         // nothing when the device cannot be opened
uint16_t DgGetBackLight();                    // 0 when the device cannot be opened
uint16_t DgBackLightSetting(uint16_t wValue); // 0xFFFF reads system variable 6, else sets it

void DgLcdFreqInit(); // applies the frame rate of the factory settings block
