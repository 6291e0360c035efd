// Something that must agree before the virtual clock moves on: the clock of another unit
// joined by a cable, which must not fall behind this one by more than the cable's latency.
#pragma once

#include <cstdint>

namespace sim {

class TimeGate {
  public:
    virtual ~TimeGate() = default;
    // How far the clock may advance from nowUs: at most stepUs, at least 1. It may wait (in
    // wall time) until it can say.
    virtual uint64_t admit(uint64_t nowUs, uint64_t stepUs) = 0;
};

} // namespace sim
