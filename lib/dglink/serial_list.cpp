// Serial list checks: printable, at most 16 characters, no blanks at the ends, not the
// link's own QUIT, never twice.
#include "dglink/serial_list.h"

#include <map>
#include <sstream>

namespace dglink {

std::string CheckCode(const std::string &code) {
    if (code.empty()) return "an empty code";
    if (code.size() > kMaxCodeLength)
        return "a code of " + std::to_string(code.size()) + " characters (at most 16)";
    for (unsigned char c : code)
        if (c < 0x20 || c > 0x7E) return "a character that is not printable ASCII";
    if (code.front() == ' ' || code.back() == ' ') return "blanks at the start or end";
    // The device ends the link on this text instead of storing it.
    if (code == "QUIT") return "QUIT ends the link and cannot be a serial code";
    return {};
}

SerialList ParseSerialList(const std::string &text) {
    SerialList out;
    std::map<std::string, int> seen;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::string why = CheckCode(line);
        auto it = seen.find(line);
        if (why.empty() && it != seen.end())
            why = "the code is given twice (first on line " + std::to_string(it->second) + ")";
        if (!why.empty()) {
            out.errors.push_back("line " + std::to_string(number) + ": " + why);
            continue;
        }
        seen.emplace(line, number);
        out.codes.push_back(line);
    }
    return out;
}

} // namespace dglink
