// Building grouped events from their written entries.
#include "script/events.h"

#include <cstdint>
#include <cstdio>

#include "core/registry.h"
#include "models/input.h"
#include "script/script.h"

namespace sim {

namespace {

// The flag picks the set of words: "down" is a kind only for the pen and "press" only for keys. A
// word of the other set falls through to the number parser and is refused there.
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
    // Any value that fits 32 bits is accepted, including kinds without a word of their own.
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
        // The order of the tests matters: without a colon, substr(colon + 1) would start again at
        // 0, and kind and code have values only once their parsers succeed. "press:13" gives the
        // press kind with code 13.
        if (colon == std::string::npos || !Kind(e.substr(0, colon), false, &kind) ||
            !ParseKeyCode(e.substr(colon + 1), &code))
            return "key entry KIND:CODE expected, got '" + e + "'";
        list.emplace_back(kind, static_cast<uint16_t>(code));
    }
    *out = Input::KeyGroup(list);
    return {};
}

namespace {

// "X,Y" or "X,Y@CONTACT": integers, the contact 0..9.
bool PenPlace(const std::string &text, int *x, int *y, int *contact) {
    // For "10,20@3" the comma is at 2 and the '@' at 5, so y is the 5 - 2 - 1 = 2 characters after
    // the comma, "20".
    size_t comma = text.find(','), at = text.find('@');
    if (comma == std::string::npos) return false;
    std::string xs = text.substr(0, comma);
    std::string ys =
        text.substr(comma + 1, at == std::string::npos ? std::string::npos : at - comma - 1);
    long long vx, vy, vc = 0;
    if (!ParseInt(xs, &vx) || !ParseInt(ys, &vy)) return false;
    if (at != std::string::npos && !ParseInt(text.substr(at + 1), &vc)) return false;
    // Coordinates are limited to 16 signed bits, not to the screen, so an event may lie outside
    // it, unlike the points of tap and pen.
    if (vx < INT16_MIN || vx > INT16_MAX || vy < INT16_MIN || vy > INT16_MAX || vc < 0 || vc > 9)
        return false;
    *x = static_cast<int>(vx);
    *y = static_cast<int>(vy);
    *contact = static_cast<int>(vc);
    return true;
}

} // namespace

std::string BuildPenEvent(const std::vector<std::string> &entries, DgEvent *out) {
    if (entries.size() > 255) return "at most 255 entries in one event";
    std::vector<PenPoint> list;
    for (const std::string &e : entries) {
        size_t colon = e.find(':');
        uint32_t kind;
        int x = 0, y = 0, contact = 0;
        // PenPlace runs only after the kind is known, and the first bad entry ends the build with
        // `out` untouched.
        bool ok = colon != std::string::npos && Kind(e.substr(0, colon), true, &kind) &&
                  PenPlace(e.substr(colon + 1), &x, &y, &contact);
        if (!ok) return "pen entry KIND:X,Y[@CONTACT] expected, got '" + e + "'";
        list.push_back(PenPoint{kind, x, y, contact});
    }
    *out = Input::PenGroup(list);
    return {};
}

} // namespace sim
