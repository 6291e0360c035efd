// The words of the program's failure messages, and the few texts that carry such a word
// without reporting a failure.
#include "failure_shown.h"

#include <cctype>

namespace robust {

namespace {

constexpr uint16_t kFailureAttr = 0x1; // the device's character set: failure texts, warnings

// Upper-case substrings that mark a failure message.
const char *const kFailureWords[] = {
    "FAIL",         "ERROR",
    "CANNOT",       "NOT FOUND",
    "NOT READ",     "NOT EXIST",
    "NOT FORMATED", "NO DONGLE",
    "NO KEYBOARD",  "NOT A DONGLE",
    "DISCONNECT",   "IS BAD BLOCK",
    "BATTERY LOW",  "NO DEVICE INFORMATION",
};

// Texts with such a word that are not a failure: a menu row, the verdict prompt.
const char *const kNotFailures[] = {
    "4.ERROR",                  // the reliability menu's row of the error list
    "Test Result is OK or NG?", // the operator's verdict prompt and its choices
    "NG(N)",
};

std::string Upper(const std::string &s) {
    std::string out = s;
    for (char &c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// "NG" as a word of its own: the verdict, "CHECKSUM NG.", "SD CARD TEST NG.".
bool HasWordNg(const std::string &upper) {
    for (size_t at = upper.find("NG"); at != std::string::npos; at = upper.find("NG", at + 1)) {
        bool before = at == 0 || !std::isalnum(static_cast<unsigned char>(upper[at - 1]));
        bool after =
            at + 2 >= upper.size() || !std::isalnum(static_cast<unsigned char>(upper[at + 2]));
        if (before && after) return true;
    }
    return false;
}

} // namespace

std::string FailureShown(const sim::TextItem &t) {
    if (t.attr & kFailureAttr) return "[attr] " + t.text;
    for (const char *text : kNotFailures)
        if (t.text == text) return {};
    std::string upper = Upper(t.text);
    if (HasWordNg(upper)) return t.text;
    for (const char *word : kFailureWords)
        if (upper.find(word) != std::string::npos) return t.text;
    return {};
}

} // namespace robust
