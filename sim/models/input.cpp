// Input event queue and event builders.
#include "models/input.h"

#include <algorithm>
#include <cstring>

#include "core/registry.h"

namespace sim {

// Keeps input events in arrival order until they are popped, and builds the records that go into
// the queue. The builders are static and queue nothing themselves: a caller passes their result to
// push, which is where a dead panel's pen events are dropped.
static bool IsKey(const DgEvent &e) {
    return e.type == kEvKeyGroup || e.type == kEvKeySingle;
}
static bool IsPen(const DgEvent &e) {
    return e.type == kEvPenGroup || e.type == kEvPenSingle;
}

bool Input::hasKey() const {
    return std::any_of(queue_.begin(), queue_.end(), IsKey);
}
bool Input::penQueued() const {
    return std::any_of(queue_.begin(), queue_.end(), IsPen);
}

// The panel is checked on entry only: pen events queued before panelDead was set can still be
// popped.
void Input::push(const DgEvent &ev) {
    if (panelDead && IsPen(ev)) {
        kFaultTouchDead.fires();
        return;
    }
    queue_.push_back(ev);
}

// Leaves *out untouched when nothing is queued.
bool Input::pop(DgEvent *out) {
    if (queue_.empty()) return false;
    *out = queue_.front();
    queue_.pop_front();
    return true;
}

void Input::removeType(uint32_t type) {
    std::erase_if(queue_, [type](const DgEvent &e) { return e.type == type; });
}

// Zeroes the whole record, so fields and entries that a builder does not set read as 0.
static DgEvent Blank() {
    DgEvent e;
    std::memset(&e, 0, sizeof e);
    return e;
}

DgEvent Input::KeyPress(uint16_t code) {
    return KeyGroup({{kEntryKeyPress, code}});
}

DgEvent Input::KeyGroup(const std::vector<std::pair<uint32_t, uint16_t>> &entries) {
    DgEvent e = Blank();
    e.type = kEvKeyGroup;
    e.wCount = static_cast<uint16_t>(std::min<size_t>(entries.size(), 255));
    for (size_t i = 0; i < entries.size() && i < kEventEntryCapacity; ++i) {
        e.entries[i].type = entries[i].first;
        e.entries[i].wCode = entries[i].second;
    }
    return e;
}

DgEvent Input::PenGroup(const std::vector<PenPoint> &entries) {
    DgEvent e = Blank();
    e.type = kEvPenGroup;
    e.wCount = static_cast<uint16_t>(std::min<size_t>(entries.size(), 255));
    for (size_t i = 0; i < entries.size() && i < kEventEntryCapacity; ++i) {
        e.entries[i].type = entries[i].kind;
        e.entries[i].wContact = static_cast<uint16_t>(entries[i].contact);
        e.entries[i].wCode = static_cast<uint16_t>(entries[i].x);
        e.entries[i].wY = static_cast<uint16_t>(entries[i].y);
    }
    return e;
}

DgEvent Input::SingleKey(uint16_t code) {
    return Simple(kEvKeySingle, code);
}

DgEvent Input::SinglePen(int x, int y) {
    // x goes in the low half and y in the high half: (5, 3) gives 0x00030005. Without the mask a
    // negative x would overwrite y's half; -1 becomes 0xFFFF.
    return Simple(kEvPenSingle, static_cast<uint32_t>(x & 0xFFFF) | static_cast<uint32_t>(y) << 16);
}

DgEvent Input::Simple(uint32_t type, uint32_t data) {
    DgEvent e = Blank();
    e.type = type;
    e.dwData = data;
    return e;
}

} // namespace sim
