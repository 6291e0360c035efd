// Golden screens: the LCD as a person sees it against a reference PNG.
#pragma once

#include <string>

namespace sim {

class Lcd;

// Empty when at most `tolerance` pixels differ from the golden file. On a mismatch writes a
// difference image to `diffPath` (differing pixels red over a faded copy of the screen) and
// says how many pixels differ and where the image is. With `update` the golden file is
// (re)written from the screen instead. A missing golden file is a mismatch, never written
// by itself.
std::string CompareWithGolden(const Lcd &lcd, const std::string &goldenPath, long long tolerance,
                              const std::string &diffPath, bool update);

} // namespace sim
