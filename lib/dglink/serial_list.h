// The batch's serial list: one code per line, each checked before anything is sent.
#pragma once

#include <string>
#include <vector>

namespace dglink {

constexpr size_t kMaxCodeLength = 16; // the device's serial-number field

// Empty when code can be given to a device, else what is wrong with it.
[[nodiscard]] std::string CheckCode(const std::string &code);

struct SerialList {
    std::vector<std::string> codes;  // in the file's order
    std::vector<std::string> errors; // "line N: ..." for every bad line
};

// Reads the list: blank lines are skipped; a line ending CR LF counts as its text.
// A code given twice is an error on its second line.
[[nodiscard]] SerialList ParseSerialList(const std::string &text);

} // namespace dglink
