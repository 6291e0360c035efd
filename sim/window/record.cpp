// Recording of the window's input as a scenario script.
#include "window/record.h"

#include <cstdio>

namespace sim::window {

// Writes window input as script lines that carry their timing. Recorder's methods build the text,
// mostly through KeyLine and PenLine, and pass it to line, which puts a RunLine pause before it,
// measured from the previous input's time. KeyLine's result must start with the four characters
// "key ", because otherKey and singleKey cut them off. Lines given before a successful open are
// dropped.
std::string KeyLine(uint16_t code) {
    static const std::pair<uint16_t, const char *> kNames[] = {
        {1, "ESC"},  {13, "ENTER"}, {0xD1, "FUNC"}, {12, "DEL"}, {32, "SPACE"},
        {2, "LEFT"}, {3, "UP"},     {4, "RIGHT"},   {5, "DOWN"},
    };
    for (auto [c, name] : kNames)
        if (c == code) return std::string("key ") + name;
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9'))
        return std::string("key ") + static_cast<char>(code);
    char buf[16];
    std::snprintf(buf, sizeof buf, "key 0x%X", code);
    return buf;
}

std::string PenLine(const PenPoint &p) {
    const char *kind = p.kind == kEntryPenDown ? "down" : p.kind == kEntryPenMove ? "move" : "up";
    std::string s =
        std::string("pen ") + kind + " " + std::to_string(p.x) + " " + std::to_string(p.y);
    if (p.contact != 0) s += " " + std::to_string(p.contact);
    return s;
}

std::string RunLine(uint64_t gapUs) {
    // Rounds to the nearest tenth: 1260000 gives 13, "run 1.3"; 49999 gives 0 and no line.
    uint64_t tenths = (gapUs + 50000) / 100000;
    if (tenths == 0) return {};
    return "run " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string Recorder::open(const std::string &path) {
    out_.open(path);
    if (!out_) return "cannot create the recording " + path;
    out_ << "# Input given in the dgsim window; replay with: dgsim --script " << path << "\n"
         << std::flush;
    return {};
}

void Recorder::typed(const std::string &text, uint64_t uptimeUs) {
    size_t start = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t\r");
    if (start != std::string::npos) line(text.substr(start, end - start + 1), uptimeUs);
}

void Recorder::line(const std::string &text, uint64_t uptimeUs) {
    if (!out_.is_open()) return;
    // No pause precedes the first line, and a clock that went back is skipped, as the unsigned
    // difference would wrap.
    if (lastUs_ && uptimeUs > *lastUs_)
        if (std::string run = RunLine(uptimeUs - *lastUs_); !run.empty()) out_ << run << "\n";
    lastUs_ = uptimeUs;
    // Flushed line by line, so the file is up to date while the session runs.
    out_ << text << "\n" << std::flush;
}

} // namespace sim::window
