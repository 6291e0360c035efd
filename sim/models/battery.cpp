// Battery and adapter model: schedules on the virtual clock and the named state.
#include "models/battery.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "core/clock.h"
#include "core/registry.h"

namespace sim {

namespace {

constexpr double kMaxVolts = 99.0;

// Six significant digits without trailing zeros, so 3.60 reads as "3.6".
std::string VoltText(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// A number out of range may already be in *out when this returns false, so callers parse into a
// local and copy it only on success.
bool ParseVolts(const std::string &text, double *out) {
    return ParseDouble(text, out) && std::isfinite(*out) && *out >= 0 && *out <= kMaxVolts;
}

bool IsNone(const std::string &v) {
    return v.empty() || v == "none" || v == "off";
}

// Rounds to the nearest microsecond instead of cutting off, as the product may fall just short of
// a whole number. Callers cap s at 1e6, which gives at most 1e12 and fits easily.
uint64_t SecondsToUs(double s) {
    return static_cast<uint64_t>(std::llround(s * 1e6));
}

// "FROM:TO:SECONDS" with volts in range and a positive span.
std::string ParseRamp(const std::string &text, uint64_t nowUs, Battery::Ramp *out) {
    const std::string form = "expected FROM:TO:SECONDS (volts 0.." + VoltText(kMaxVolts) +
                             ", seconds > 0) or none, got '" + text + "'";
    std::stringstream ss(text);
    std::string a, b, c, extra;
    // The fourth read has to fail: "4:3:10:5" has a field too many and is refused.
    if (!std::getline(ss, a, ':') || !std::getline(ss, b, ':') || !std::getline(ss, c, ':') ||
        std::getline(ss, extra, ':'))
        return form;
    double from, to, seconds;
    if (!ParseVolts(a, &from) || !ParseVolts(b, &to) || !ParseDouble(c, &seconds) ||
        !std::isfinite(seconds) || seconds <= 0 || seconds > 1e6)
        return form;
    *out = Battery::Ramp{from, to, nowUs, SecondsToUs(seconds), text};
    return {};
}

} // namespace

// Schedules advance only when this is called, so volts and adapter are as old as the last call. A
// late call is enough: a ramp that has ended leaves its end voltage, and a toggle that is due
// flips once.
void Battery::settle(uint64_t nowUs) {
    if (ramp) {
        uint64_t done = nowUs - ramp->startUs;
        // The unsigned difference wraps to a huge value when the time lies before the start, which
        // would end the ramp at once; such a time counts as no progress.
        if (nowUs < ramp->startUs) done = 0;
        // A span that was rounded to 0 us also ends here, so the division below never sees zero.
        if (done >= ramp->spanUs) {
            volts = ramp->to;
            ramp.reset();
        } else {
            double f = static_cast<double>(done) / static_cast<double>(ramp->spanUs);
            // For 4.2:3.2:10 after 2.5 s, f is 0.25 and volts becomes 3.95.
            volts = ramp->from + (ramp->to - ramp->from) * f;
        }
    }
    if (toggle && nowUs >= toggle->atUs) {
        // Flips whatever state the adapter has when this runs; the toggle stores no target value.
        adapter = !adapter;
        toggle.reset();
    }
}

// Works from the stored volts without settling the schedules, so the caller settles first. A fixed
// reading is returned as it is, without the cap at kAdMax.
uint16_t Battery::ad() const {
    if (adFixed) return *adFixed;
    // There are 155 counts per volt: 4.12 V gives 638.6, rounded to 639, while 7 V gives 1085 and
    // is capped at 1023.
    long counts = std::lround(volts * kCountsPerVolt);
    return static_cast<uint16_t>(counts > kAdMax ? kAdMax : counts);
}

void RegisterBatteryKeys(Registry &r, Battery &b, Clock &clock) {
    // Getters whose value a schedule can change go through this, so they show the state at the
    // present uptime. It holds references, so the battery and the clock must outlive the
    // registered keys.
    auto settled = [&b, &clock]() -> Battery & {
        b.settle(clock.uptimeUs());
        return b;
    };
    r.add(
        "battery.volts", [settled] { return VoltText(settled().volts); },
        [&b](const std::string &v) -> std::string {
            double volts;
            if (!ParseVolts(v, &volts))
                return "expected volts 0.." + VoltText(kMaxVolts) + ", got '" + v + "'";
            b.volts = volts;
            b.ramp.reset(); // a fixed voltage ends a ramp
            return {};
        });
    r.add(
        "battery.ad", [settled] { return std::to_string(settled().ad()); },
        [&b](const std::string &v) -> std::string {
            if (v == "auto") {
                b.adFixed.reset();
                return {};
            }
            long long n;
            // Any 16-bit value is accepted, even above the 1023 that the converter can reach.
            if (!ParseInt(v, &n) || n < 0 || n > 0xFFFF)
                return "expected a 16-bit reading or auto (follow the volts), got '" + v + "'";
            b.adFixed = static_cast<uint16_t>(n);
            return {};
        });
    r.add(
        "battery.low_below", [&b] { return VoltText(b.lowBelow); },
        [&b](const std::string &v) -> std::string {
            double volts;
            if (!ParseVolts(v, &volts))
                return "expected volts 0.." + VoltText(kMaxVolts) + ", got '" + v + "'";
            b.lowBelow = volts;
            return {};
        });
    // Settling comes first, so a ramp that has run out reads as "none" instead of its old text.
    r.add(
        "battery.ramp", [settled] { return settled().ramp ? settled().ramp->text : "none"; },
        [&b, &clock](const std::string &v) -> std::string {
            if (IsNone(v)) {
                // Brings volts up to the present before the ramp is dropped, so the voltage stays
                // where the ramp had got to and not where it was last read.
                b.settle(clock.uptimeUs());
                b.ramp.reset();
                return {};
            }
            Battery::Ramp ramp;
            // Parsed into a local, so a bad text leaves a running ramp as it was.
            if (std::string e = ParseRamp(v, clock.uptimeUs(), &ramp); !e.empty()) return e;
            b.ramp = ramp;
            // The voltage jumps to the start of the ramp at once, even for code that reads volts
            // before the next settle.
            b.volts = ramp.from;
            return {};
        });
    r.add(
        "adapter", [settled] { return std::string(settled().adapter ? "1" : "0"); },
        [&b](const std::string &v) -> std::string {
            bool in;
            if (!ParseBool(v, &in)) return "expected 1 (plugged in) or 0, got '" + v + "'";
            b.adapter = in;
            return {};
        });
    r.add(
        "adapter.toggle", [settled] { return settled().toggle ? settled().toggle->text : "none"; },
        [&b, &clock](const std::string &v) -> std::string {
            if (IsNone(v)) {
                b.toggle.reset();
                return {};
            }
            double seconds;
            if (!ParseDouble(v, &seconds) || !std::isfinite(seconds) || seconds < 0 ||
                seconds > 1e6)
                return "expected seconds >= 0 or none, got '" + v + "'";
            // Replaces a toggle still waiting. The delay counts from now, and a delay of 0 takes
            // effect at the next settle.
            b.toggle = Battery::Toggle{clock.uptimeUs() + SecondsToUs(seconds), v};
            return {};
        });
}

} // namespace sim
