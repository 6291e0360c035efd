// Building grouped events from their written entries.
#include "script/events.h"

#include <cstdio>

#include "core/registry.h"
#include "models/input.h"
#include "script/script.h"

namespace sim {

namespace {

bool Kind(const std::string &word, bool pen, uint32_t *kind) {
    if (pen) {
        if (word == "down") return *kind = kEntryPenDown, true;
        if (word == "move") return *kind = kEntryPenMove, true;
        if (word == "up" || word == "lift") return *kind = kEntryPenLift, true;
    } else {
        if (word == "press") return *kind = kEntryKeyPress, true;
        if (word == "other") return *kind = kEntryKeyOther, true;
    }
    long long n;
    if (!ParseInt(word, &n) || n < 0 || n > 0xFFFFFFFFLL) return false;
    *kind = static_cast<uint32_t>(n);
    return true;
}

} // namespace

std::string BuildKeyEvent(const std::vector<std::string> &entries, DgEvent *out) {
    if (entries.size() > 255) return "at most 255 entries in one event";
    std::vector<std::pair<uint32_t, uint16_t>> list;
    for (const std::string &e : entries) {
        size_t colon = e.find(':');
        uint32_t kind;
        int code;
        if (colon == std::string::npos || !Kind(e.substr(0, colon), false, &kind) ||
            !ParseKeyCode(e.substr(colon + 1), &code))
            return "key entry KIND:CODE expected, got '" + e + "'";
        list.emplace_back(kind, static_cast<uint16_t>(code));
    }
    *out = Input::KeyGroup(list);
    return {};
}

std::string BuildPenEvent(const std::vector<std::string> &entries, DgEvent *out) {
    if (entries.size() > 255) return "at most 255 entries in one event";
    std::vector<PenPoint> list;
    for (const std::string &e : entries) {
        size_t colon = e.find(':');
        uint32_t kind;
        int x, y, contact = 0, used = 0;
        std::string rest = colon == std::string::npos ? "" : e.substr(colon + 1);
        bool ok = colon != std::string::npos && Kind(e.substr(0, colon), true, &kind);
        if (ok) {
            if (rest.find('@') != std::string::npos)
                ok = std::sscanf(rest.c_str(), "%d,%d@%d%n", &x, &y, &contact, &used) == 3;
            else
                ok = std::sscanf(rest.c_str(), "%d,%d%n", &x, &y, &used) == 2;
            ok = ok && used == static_cast<int>(rest.size()) && contact >= 0 && contact <= 9;
        }
        if (!ok) return "pen entry KIND:X,Y[@CONTACT] expected, got '" + e + "'";
        list.push_back(PenPoint{kind, x, y, contact});
    }
    *out = Input::PenGroup(list);
    return {};
}

} // namespace sim
