// Grouped events written as entries: "KIND:CODE" for keys, "KIND:X,Y[@CONTACT]" for the pen.
#pragma once

#include <string>
#include <vector>

#include "platform/records.h"

namespace sim {

// Key entry kinds: press (0x100000), other (16) or a number. Codes as in ParseKeyCode.
std::string BuildKeyEvent(const std::vector<std::string> &entries, DgEvent *out);
// Pen entry kinds: down (1), move (2), up or lift (8) or a number.
std::string BuildPenEvent(const std::vector<std::string> &entries, DgEvent *out);

} // namespace sim
