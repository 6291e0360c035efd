// The actions of the script commands on the device.
#include "script/command_actions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "device.h"
#include "host/png.h"
#include "models/input.h"

namespace sim {

// A plain text is left to the LCD model. A regex is tried on each text item separately, so it
// cannot match across two items, and it matches nothing while the panel is off.
bool ScreenShows(const Lcd &lcd, const TextPattern &p) {
    if (!p.regex) return lcd.showsText(p.text);
    if (!lcd.on) return false;
    return std::any_of(lcd.texts().begin(), lcd.texts().end(),
                       [&](const TextItem &t) { return p.matches(t.text); });
}

namespace actions {

namespace {

// Searches from the given index to the end; an index at or past the end finds nothing.
bool AnyMatches(const std::vector<std::string> &lines, size_t from, const TextPattern &p) {
    for (size_t i = from; i < lines.size(); ++i)
        if (p.matches(lines[i])) return true;
    return false;
}

} // namespace

void Key(Device &d, const Command &c) {
    for (uint16_t code : c.codes)
        d.input.push(Input::KeyPress(code));
}

// Down and lift go in as two groups at the same point, in that order, so the program can read them
// as separate events.
void Tap(Device &d, const Command &c) {
    d.input.push(Input::PenGroup({{kEntryPenDown, c.x, c.y, c.contact}}));
    d.input.push(Input::PenGroup({{kEntryPenLift, c.x, c.y, c.contact}}));
}

void Pen(Device &d, const Command &c) {
    d.input.push(Input::PenGroup({{c.penKind, c.x, c.y, c.contact}}));
}

void Event(Device &d, const Command &c) {
    d.input.push(c.event);
}

// Only the first key code is used, even if the command holds more; with no code at all the command
// is a pen entry at its coordinates.
void Single(Device &d, const Command &c) {
    if (!c.codes.empty())
        d.input.push(Input::SingleKey(c.codes[0]));
    else
        d.input.push(Input::SinglePen(c.x, c.y));
}

void Power(Device &d, const Command &) {
    // The button counts only while the device is off; otherwise the command does nothing.
    if (!d.power.on) d.power.buttonPressed = true;
}

// As in the other Expect functions, an empty result means the check passed, and any other text
// says why it failed.
std::string ExpectText(const Probe &p, const Command &c) {
    return ScreenShows(p.device->lcd, c.pattern) ? ""
                                                 : "the screen does not show " + c.pattern.shown();
}

std::string ExpectNoText(const Probe &p, const Command &c) {
    return ScreenShows(p.device->lcd, c.pattern) ? "the screen shows " + c.pattern.shown() : "";
}

std::string ExpectDrawn(const Probe &p, const Command &c) {
    // A missing list of drawn texts counts as nothing drawn, so the check fails.
    if (p.drawn && AnyMatches(*p.drawn, 0, c.pattern)) return {};
    return "no text drawn since the last input or run held " + c.pattern.shown();
}

// Looks through the whole trace from its first line, whereas WaitTrace accepts only lines from
// p.traceFrom on.
std::string ExpectTrace(const Probe &p, const Command &c) {
    return AnyMatches(p.device->trace, 0, c.pattern) ? ""
                                                     : "no trace line holds " + c.pattern.shown();
}

std::string ExpectNoTrace(const Probe &p, const Command &c) {
    return AnyMatches(p.device->trace, 0, c.pattern) ? "a trace line holds " + c.pattern.shown()
                                                     : "";
}

std::string ExpectPixel(const Probe &p, const Command &c) {
    const Lcd &lcd = p.device->lcd;
    // Coordinates start at 0, so x equal to the width is already off the screen: on 320 columns
    // the last one is 319.
    if (c.x >= lcd.width() || c.y >= lcd.height())
        return "pixel (" + c.args[0] + "," + c.args[1] + ") is off the screen";
    // A dark panel reads as black, so expecting 000000 passes while the LCD is off, whatever the
    // pixel holds.
    uint32_t got = lcd.on ? lcd.pixel(c.x, c.y) : 0;
    if (got == c.color) return {};
    char buf[64];
    std::snprintf(buf, sizeof buf, "pixel is %06X", got);
    return buf;
}

std::string ExpectState(const Probe &p, const Command &c) {
    auto v = p.device->registry.get(c.key);
    if (!v) return "no such key";
    // Without a tolerance the texts must be identical, so "1.0" does not pass for "1".
    if (!c.tolerance) return *v == c.value ? "" : c.key + " is \"" + *v + "\"";
    double want = 0, got;
    ParseDouble(c.value, &want);
    if (!ParseDouble(*v, &got)) return c.key + " is \"" + *v + "\", not a number";
    // The limit itself passes: with 10 wanted and a tolerance of 0.5, 10.5 is accepted and 10.6 is
    // not.
    return std::fabs(got - want) <= *c.tolerance ? "" : c.key + " is " + *v;
}

// A wait is made of a condition, a counter and the message for when it fails. The lambdas copy the
// pattern and the device pointer, not the references p and c, so they can outlive this call; the
// device must outlive them.
WaitFor WaitText(const Probe &p, const Command &c) {
    Device *d = p.device;
    TextPattern t = c.pattern;
    return {[d, t] { return ScreenShows(d->lcd, t); }, [d] { return d->lcd.textChanges(); },
            "the screen did not show " + t.shown()};
}

WaitFor WaitNoText(const Probe &p, const Command &c) {
    Device *d = p.device;
    TextPattern t = c.pattern;
    return {[d, t] { return !ScreenShows(d->lcd, t); }, [d] { return d->lcd.textChanges(); },
            "the screen still showed " + t.shown()};
}

WaitFor WaitChange(const Probe &p, const Command &) {
    Device *d = p.device;
    // The comparison is with the texts recorded in the probe, not with the screen at the moment
    // this wait is built.
    std::string start = p.startTexts;
    // A screen cleared to be drawn again is no new screen.
    return {[d, start] {
                std::string now = d->lcd.describe();
                // Both parts are needed: a cleared screen differs from the start but has no texts
                // yet, so the wait goes on until something is drawn.
                return now != start && !d->lcd.texts().empty();
            },
            [d] { return d->lcd.textChanges(); }, "the screen's texts did not change"};
}

WaitFor WaitDrawn(const Probe &p, const Command &c) {
    const std::vector<std::string> *drawn = p.drawn;
    TextPattern t = c.pattern;
    // Shared because the lambda is not mutable and may be copied; through the pointer all copies
    // advance one position.
    auto looked = std::make_shared<size_t>(0); // texts already looked at
    return {[drawn, t, looked] {
                if (!drawn) return false;
                // Each look tests only the texts added since the last one: with 3 looked at and 5
                // drawn, indexes 3 and 4 are tested and the position moves to 5.
                size_t from = std::min(*looked, drawn->size());
                *looked = drawn->size();
                return AnyMatches(*drawn, from, t);
            },
            [drawn] { return static_cast<uint64_t>(drawn ? drawn->size() : 0); },
            "no text drawn held " + t.shown()};
}

WaitFor WaitTrace(const Probe &p, const Command &c) {
    Device *d = p.device;
    // The starting index is copied now, so a matching line that was in the trace before it does
    // not end the wait.
    size_t from = p.traceFrom;
    TextPattern t = c.pattern;
    return {[d, t, from] { return AnyMatches(d->trace, from, t); },
            [d] { return static_cast<uint64_t>(d->trace.size()); },
            "no new trace line held " + t.shown()};
}

WaitFor WaitState(const Probe &p, const Command &c) {
    Device *d = p.device;
    std::string key = c.key, value = c.value;
    // Compared as exact text, with no tolerance as in ExpectState. A key without a value never
    // equals the wanted one, so the wait simply continues. No counter is given here, unlike in the
    // other waits.
    return {[d, key, value] { return d->registry.get(key) == value; }, nullptr,
            key + " did not become \"" + value + "\""};
}

std::string Set(Device &d, const Command &c) {
    return d.registry.set(c.key, c.value);
}

std::string Screenshot(Device &d, const Command &c) {
    return WriteScreenshot(c.path, d.lcd);
}

} // namespace actions

} // namespace sim
