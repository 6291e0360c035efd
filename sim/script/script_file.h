// Scenario scripts read from files: `include FILE` lines are replaced by the lines of FILE
// (found from the including script's folder), and every line knows where it was written.
#pragma once

#include <string>
#include <vector>

#include "script/script.h"

namespace sim {

// Reads the script at `path` with its includes into commands (not yet checked). A missing,
// unreadable or non-regular file, an include cycle or an unterminated quote is refused:
// false with "FILE:LINE: message" (through the include chain) in err.
bool LoadScriptFile(const std::string &path, std::vector<Command> *out, std::string *err);

} // namespace sim
