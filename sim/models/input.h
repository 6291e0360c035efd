// The input event queue: grouped key and pen events with any entries, and single events,
// as the keyboard, the touch panel and the other event sources deliver them.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "core/fault.h"
#include "platform/records.h"

namespace sim {

struct PenPoint {
    uint32_t kind; // kEntryPenDown / Move / Lift
    int x, y;
    int contact;
};

class Input {
  public:
    // A dead touch panel (fault.touch_dead) reports no pen events; keys still arrive.
    bool panelDead = false;
    void push(const DgEvent &ev);
    void clear() { queue_.clear(); }
    [[nodiscard]] bool empty() const { return queue_.empty(); }
    [[nodiscard]] size_t size() const { return queue_.size(); }
    [[nodiscard]] bool hasKey() const;
    [[nodiscard]] bool hasPen() const { return !queue_.empty() && penQueued(); }
    bool pop(DgEvent *out);

    // SetEventType: event sources besides keys and pen. kEvRtcTick (32) selects the clock's
    // 1 Hz events; the device starts with none.
    uint32_t eventMask = 0;
    [[nodiscard]] bool clockEventsSelected() const { return (eventMask & kEvRtcTick) != 0; }
    void removeType(uint32_t type); // drops the queued events of one type

    // Builders. A grouped event keeps at most 8 entries in the record, but its count says
    // how many were given (up to 255), as the platform reports it.
    static DgEvent KeyPress(uint16_t code);
    static DgEvent KeyGroup(const std::vector<std::pair<uint32_t, uint16_t>> &entries);
    static DgEvent PenGroup(const std::vector<PenPoint> &entries);
    static DgEvent SingleKey(uint16_t code);
    static DgEvent SinglePen(int x, int y);
    static DgEvent Simple(uint32_t type, uint32_t data);

  private:
    [[nodiscard]] bool penQueued() const;
    std::deque<DgEvent> queue_;
};

// Faults of this part (core/fault.h).
inline constexpr Fault kFaultTouchDead{
    .key = "fault.touch_dead",
    .doc = "the panel reports no pen events",
    .where = "the touch panel's events",
    .more = "pen events (scripts, the window's mouse) never reach the queue; keys still do"};

} // namespace sim
