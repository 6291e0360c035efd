// What the program shows an operator as a failure: a text drawn with the failure attribute
// (the NG verdict, a value out of its limits, a checksum marked bad) or one of the program's
// failure messages ("... FAILURE", "Error!", "SD CARD TEST NG.", "Touch Panel Not Found."...).
#pragma once

#include <string>

#include "models/lcd.h"

namespace robust {

// The failure the text shows, as a short key ("[attr] 4.85V", "SET DISK FAILURE."), or empty
// when it shows none.
[[nodiscard]] std::string FailureShown(const sim::TextItem &t);

} // namespace robust
