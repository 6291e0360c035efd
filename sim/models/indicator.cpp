// LED indicator model: the "\\?\INDICATOR" driver and its named state.
#include "models/indicator.h"

#include <cstring>
#include <memory>

#include "core/registry.h"
#include "models/drivers.h"

namespace sim {

namespace {

// Answers control calls that read and set the lamp state, and gives scripts registry keys onto the
// same data. Both sides work on one Indicator held by reference, so a change from either is seen
// by the other at once, and that object must outlive the registry's keys and the driver. Only
// words set through the driver enter the write log.
class IndicatorDriver : public Driver {
  public:
    explicit IndicatorDriver(Indicator &led) : led_(led) {}
    bool open() override {
        if (led_.failOpen) kFaultLedOpen.fires();
        return !led_.failOpen;
    }
    int16_t control(uint32_t code, const void *in, uint32_t inSize, void *out, uint32_t outSize,
                    uint32_t *returned) override {
        // Cleared before any check, so a refused or unknown call reports no bytes; the result is 1
        // for done and 0 for refused.
        if (returned) *returned = 0;
        if (code == Indicator::kGetState) {
            if (!out || outSize < 4) return 0;
            std::memcpy(out, &led_.state, sizeof led_.state);
            if (returned) *returned = 4;
            return 1;
        }
        if (code == Indicator::kSetState) {
            if (!in || inSize < 4) return 0;
            uint32_t word;
            std::memcpy(&word, in, sizeof word);
            // The log takes the word unmasked: writing 0xF logs 15 but leaves the state at 7.
            led_.writes.push_back(word);
            led_.state = word & Indicator::kElements; // unwired bits read back as 0
            return 1;
        }
        return 0;
    }

  private:
    Indicator &led_;
};

} // namespace

void RegisterIndicatorKeys(Registry &r, DriverTable &drivers, Indicator &led) {
    r.add(
        "led.state", [&led] { return std::to_string(led.state); },
        [&led](const std::string &v) -> std::string {
            long long n;
            if (!ParseInt(v, &n) || n < 0 || n > Indicator::kElements)
                return "expected a state word 0..7 (4 red, 2 green, 1 blue), got '" + v + "'";
            led.state = static_cast<uint32_t>(n);
            return {};
        });
    r.addReadOnly("led.writes", [&led] {
        std::string out;
        for (uint32_t w : led.writes)
            out += (out.empty() ? "" : " ") + std::to_string(w);
        return out;
    });
    AddFaultFlag(r, kFaultLedOpen, &led.failOpen);
    drivers.add("\\\\?\\INDICATOR", std::make_shared<IndicatorDriver>(led));
}

} // namespace sim
