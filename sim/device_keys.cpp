// Named state of the shell-level models.
#include "device_keys.h"

#include <cstdio>

#include "core/keys.h"
#include "device.h"

namespace sim {

namespace {

// Binds fields of the device's models to names in its registry, so that scripts and tests read and
// set them as text. Each function leaves lambdas in the registry that point into the Device it was
// given and run later, so that Device must outlive every use of its keys. The same functions also
// run for the scratch device that checks values, so a setter may touch only its own Device. The
// setters written out here answer with an empty string on success, else with the error.
std::string Num(long long v) {
    return std::to_string(v);
}

} // namespace

void RegisterIdentityKeys(Device &d) {
    Registry &r = d.registry;
    Identity &id = d.identity;
    AddTextKey(r, "model_name", &id.modelName, 15);
    AddTextKey(r, "data_version", &id.dataVersion, 15);
    AddTextKey(r, "os_version", &id.osVersion, 15);
    AddTextKey(r, "released_version", &id.releasedVersion, 15);
    AddTextKey(r, "program.path", &id.programPath, 79);
    // The bounds are those of a uint16_t, so the narrowing cast keeps each value within them.
    AddRangeKey(
        r, "code_page", 0, 0xFFFF, [&id] { return id.codePage; },
        [&id](long long v) { id.codePage = static_cast<uint16_t>(v); });
    AddRangeKey(
        r, "hw_option", 0, 0xFFFF, [&id] { return id.hwOption; },
        [&id](long long v) { id.hwOption = static_cast<uint16_t>(v); });
}

void RegisterScreenKeys(Device &d) {
    Registry &r = d.registry;
    Lcd &lcd = d.lcd;
    // A resize needs both sides, so each key passes the current value of the other. Setting both
    // keys resizes twice, passing through the new width at the old height.
    AddRangeKey(
        r, "screen.width", 16, 2048, [&lcd] { return lcd.width(); },
        [&lcd](long long v) { lcd.resize(static_cast<int>(v), lcd.height()); });
    AddRangeKey(
        r, "screen.height", 16, 2048, [&lcd] { return lcd.height(); },
        [&lcd](long long v) { lcd.resize(lcd.width(), static_cast<int>(v)); });
    AddFlagKey(r, "lcd.on", &lcd.on, "panel switched on");
    // The inner lambdas copy the pointer field, as the parameter is gone by the time they run;
    // capturing it by reference would dangle.
    auto colorKey = [&r](const char *name, uint32_t *field) {
        AddHexKey(
            r, name, 0, 0xFFFFFF, 6, [field] { return static_cast<long long>(*field); },
            [field](long long v) { *field = static_cast<uint32_t>(v); }, "a colour 0xRRGGBB");
    };
    colorKey("lcd.color", &lcd.fg);
    colorKey("lcd.bk_color", &lcd.bg);
    AddRangeKey(
        r, "font.type", 0, 0xFFFF, [&lcd] { return lcd.fontType; },
        [&lcd](long long v) { lcd.fontType = static_cast<int>(v); });
    AddRangeKey(
        r, "cursor.type", 0, 0xFFFF, [&lcd] { return lcd.cursorType; },
        [&lcd](long long v) { lcd.cursorType = static_cast<int>(v); });
}

void RegisterClockKeys(Device &d) {
    Registry &r = d.registry;
    Clock &c = d.clock;
    Registry::Options persist{true, "real-time clock"};
    r.add(
        "clock.date", [&c] { return c.dateText(); },
        [&c](const std::string &v) { return c.setDateText(v); }, persist);
    r.add(
        "clock.time", [&c] { return c.timeText(); },
        [&c](const std::string &v) { return c.setTimeText(v); }, persist);
    // Whole milliseconds, rounded down: 1999 us reads as 1.
    r.addReadOnly("time.uptime_ms",
                  [&c] { return Num(static_cast<long long>(c.uptimeUs() / 1000)); });
}

void RegisterSystemKeys(Device &d) {
    Registry &r = d.registry;
    r.addPrefix(
        "sysvar.",
        [&d](const std::string &id) -> std::optional<std::string> {
            long long n;
            if (!ParseInt(id, &n) || n < 0 || n > 0xFFFF) return std::nullopt;
            auto it = d.sysvars.find(static_cast<uint16_t>(n));
            // A variable that was never set reads as 0. Using find keeps a read from adding an
            // entry to the map.
            return Num(it == d.sysvars.end() ? 0 : it->second);
        },
        [&d](const std::string &id, const std::string &v) -> std::string {
            long long n, value;
            // The range is checked before the cast, else 65536 would wrap to 0 and write another
            // variable.
            if (!ParseInt(id, &n) || n < 0 || n > 0xFFFF) return "no such system variable";
            if (!ParseInt(v, &value) || value < 0 || value > 0xFFFF)
                return "expected a 16-bit value, got '" + v + "'";
            d.sysvars[static_cast<uint16_t>(n)] = static_cast<uint16_t>(value);
            return {};
        });
    Power &p = d.power;
    r.addReadOnly("power.on", [&p] { return Num(p.on ? 1 : 0); });
    r.addReadOnly("power.cycles", [&p] { return Num(static_cast<long long>(p.cycles)); });
    // Both fields in one text, parted by a space: "-1 -1" while they hold their initial values.
    r.addReadOnly("power.auto_off", [&p] { return Num(p.autoOffA) + " " + Num(p.autoOffB); });
    Heap &h = d.heap;
    r.addReadOnly("heap.blocks", [&h] { return Num(static_cast<long long>(h.liveBlocks())); });
    r.addReadOnly("heap.bad_frees", [&h] { return Num(static_cast<long long>(h.badFrees())); });
    AddRangeKey(
        r, kFaultAlloc.key, 0, 1LL << 40, [&h] { return h.failAt; },
        [&h](long long v) { h.failAt = v; });
    AddFaultFlag(r, kFaultHang, &d.faultHang);
    r.addReadOnly("events.queued", [&d] { return Num(static_cast<long long>(d.input.size())); });
    r.addReadOnly("events.waiting", [&d] { return Num(d.waitingForInput() ? 1 : 0); });
}

void RegisterDiskKeys(Device &d) {
    for (char c = 'A'; c <= 'Z'; ++c) {
        // The letter is captured by value, as each key needs its own. The Device constructor fills
        // A to Z before it registers keys, so the getter finds an entry.
        d.registry.add(
            std::string("drive.") + c, [&d, c] { return d.driveTypes[c]; },
            [&d, c](const std::string &v) -> std::string {
                // Only these exact words pass: "Fixed" is refused and the old type stays.
                if (v != "fixed" && v != "removable" && v != "none")
                    return "expected fixed, removable or none, got '" + v + "'";
                d.driveTypes[c] = v;
                return {};
            });
    }
}

} // namespace sim
