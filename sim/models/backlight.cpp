// Backlight model: the "\\?\BACK" driver and its named state.
#include "models/backlight.h"

#include <cstring>
#include <memory>

#include "core/registry.h"
#include "models/drivers.h"

namespace sim {

namespace {

// Keeps a reference, so the registry keys and this driver change the same Backlight, which must
// outlive the driver. control() answers 1 for success and 0 for failure.
class BackDriver : public Driver {
  public:
    explicit BackDriver(Backlight &b) : b_(b) {}
    bool open() override {
        if (b_.failOpen) kFaultBackOpen.fires();
        return !b_.failOpen;
    }
    int16_t control(uint32_t code, const void *in, uint32_t inSize, void *out, uint32_t outSize,
                    uint32_t *returned) override {
        // Cleared before anything else, so a refused request and a successful set both report zero
        // bytes.
        if (returned) *returned = 0;
        if (code == Backlight::kSetLevel) {
            if (!in || inSize < 2) return 0;
            uint16_t level;
            std::memcpy(&level, in, sizeof level);
            // A refused code, such as 4, leaves the previous level in place.
            if (level > Backlight::kMaxLevel) return 0; // the controller has four levels
            b_.level = level;
            return 1;
        }
        if (code == Backlight::kGetLevel) {
            if (!out || outSize < 4) return 0;
            // Widened to 32 bits first, so that all four bytes copied out are defined and the
            // upper half is zero.
            uint32_t v = b_.level;
            std::memcpy(out, &v, sizeof v);
            if (returned) *returned = 4;
            return 1;
        }
        return 0;
    }

  private:
    Backlight &b_;
};

} // namespace

void RegisterBacklightKeys(Registry &r, DriverTable &drivers, Backlight &b,
                           std::map<uint16_t, uint16_t> &sysvars) {
    r.add(
        "backlight.level", [&b] { return std::to_string(b.level); },
        [&b](const std::string &v) -> std::string {
            long long n;
            // The range is checked before narrowing, so 65537 is refused instead of wrapping to 1.
            if (!ParseInt(v, &n) || n < 0 || n > Backlight::kMaxLevel)
                return "expected a level code 0..3, got '" + v + "'";
            b.level = static_cast<uint16_t>(n);
            return {};
        });
    AddFaultFlag(r, kFaultBackOpen, &b.failOpen);
    drivers.add("\\\\?\\BACK", std::make_shared<BackDriver>(b));
    // A value already in the map wins, and later changes of the level are not copied into it.
    if (!sysvars.count(6)) sysvars[6] = b.level;
}

} // namespace sim
