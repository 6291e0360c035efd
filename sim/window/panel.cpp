// The state panel's rows, read through the device registry.
#include "window/panel.h"

#include <algorithm>
#include <sstream>

#include "core/registry.h"
#include "device.h"

namespace sim::window {

// Turns registry values into the text, lamps and clickable rows of the state panel, and carries
// clicks back to the device. The static table sets both the display order and how ReadPanelRow
// formats each key; FaultLines adds a block of lines built from the registry's own names. For a
// click, PanelRowAt gives the row's index in that same order, and ClickPanelRow writes the row's
// next value to the registry and reads it back for the message.
const std::vector<PanelRow> &PanelRows() {
    static const std::vector<PanelRow> rows = {
        {"Power", "power.on", PanelRow::Flag, "on", "off"},
        {"Power cycles", "power.cycles"},
        {"Resets", "power.resets"},
        {"LCD", "lcd.on", PanelRow::Flag, "on", "off (dark)"},
        {"Frame rate", "lcd.frame_rate"},
        {"Backlight", "backlight.level"},
        {"Backlight set", "sysvar.6"},
        {"Touch panel FW", "tp.fw"},
        {"LED", "led.state", PanelRow::Lamps},
        {"Adapter", "adapter", PanelRow::Flag, "in", "out"},
        {"Battery", "battery.volts", PanelRow::Text, "", "", " V"},
        {"Card A:", "card.A", PanelRow::Text, "", "", "", "none present masked"},
        {"Card A: protect", "card.A.wp", PanelRow::Flag, "on", "off", "", "0 1"},
        {"Card B:", "card.B", PanelRow::Text, "", "", "", "none present masked"},
        {"Card B: protect", "card.B.wp", PanelRow::Flag, "on", "off", "", "0 1"},
        {"USB cable", "usb.host_connected", PanelRow::Flag, "connected", "out"},
        {"USB host port", "usb.host_device"},
        {"PC link", "usb.pc.connected", PanelRow::Flag, "PC connected", "no PC"},
        {"Date", "clock.date"},
        {"Time", "clock.time"},
        {"Alarm", "rtc.alarm"},
        {"Events queued", "events.queued"},
    };
    return rows;
}

// Counting starts from "Faults", a label that FaultLines uses but the table does not hold. With
// "Card A: protect" (15 characters) as the longest, the result is 17.
int PanelLabelChars(const std::vector<PanelRow> &rows) {
    size_t longest = std::string("Faults").size();
    for (const PanelRow &row : rows)
        longest = std::max(longest, std::string(row.label).size());
    return static_cast<int>(longest) + 2;
}

PanelLine ReadPanelRow(const Registry &r, const PanelRow &row) {
    // Whether the row is clickable comes from the table alone, so a row whose key is missing shows
    // "-" and keeps the flag.
    PanelLine line{row.label, "-", {}, *row.cycle != '\0'};
    auto v = r.get(row.key);
    if (!v) return line;
    line.value = *v;
    switch (row.kind) {
    case PanelRow::Text:
        line.value += row.unit;
        break;
    case PanelRow::Flag:
        // A value other than "1" or "0" stays as the registry gives it.
        if (*v == "1")
            line.value = row.yes;
        else if (*v == "0")
            line.value = row.no;
        break;
    case PanelRow::Lamps: {
        long long bits = 0;
        if (!ParseInt(*v, &bits)) break; // shown as it is, without lamps
        static const std::pair<int, uint32_t> kLamps[] = {
            {4, 0xFF0000}, {2, 0x00FF00}, {1, 0x0000FF}};
        // One lamp per entry, lit or dark, so positions stay fixed: the value 5 gives red, dark,
        // blue.
        for (auto [bit, colour] : kLamps)
            line.lamps.push_back(bits & bit ? colour : kLampOff);
        break;
    }
    }
    return line;
}

std::vector<PanelLine> ReadPanel(const Registry &r, const std::vector<PanelRow> &rows) {
    std::vector<PanelLine> out;
    out.reserve(rows.size());
    for (const PanelRow &row : rows)
        out.push_back(ReadPanelRow(r, row));
    return out;
}

std::vector<PanelLine> FaultLines(const Registry &r, int lines) {
    std::vector<PanelLine> set;
    for (const std::string &name : r.names()) {
        // The prefix test comes first, so back() is not reached for an empty name. Names ending in
        // '*' are skipped.
        if (name.rfind("fault.", 0) != 0 || name.back() == '*') continue;
        auto v = r.get(name);
        if (!v || *v == "0" || *v == "none" || v->empty()) continue;
        std::string shown = name.substr(6) + (*v == "1" ? "" : " " + *v);
        set.push_back({set.empty() ? "Faults" : "", shown, {}});
    }
    std::vector<PanelLine> out;
    if (set.empty()) out.push_back({"Faults", "none", {}});
    for (size_t i = 0; i < set.size() && static_cast<int>(out.size()) < lines; ++i) {
        // The last line becomes a count only if more than one fault is left. With 5 lines, 5
        // faults all show; of 7, four show and the fifth line reads "+3 more faults".
        bool last = static_cast<int>(out.size()) == lines - 1 && i + 1 < set.size();
        if (last)
            out.push_back({"", "+" + std::to_string(set.size() - i) + " more faults", {}});
        else
            out.push_back(set[i]);
    }
    // Blank lines fill the block, so its height stays the same as faults come and go.
    while (static_cast<int>(out.size()) < lines)
        out.push_back({"", "", {}});
    return out;
}

std::optional<size_t> PanelRowAt(int offsetY, size_t rows, int lineHeight) {
    // Checked before dividing: -5 / 18 is 0 and would hit the first row, and a zero height cannot
    // divide.
    if (offsetY < 0 || lineHeight <= 0) return std::nullopt;
    auto i = static_cast<size_t>(offsetY / lineHeight);
    if (i >= rows) return std::nullopt;
    return i;
}

std::string ClickPanelRow(Registry &r, const PanelRow &row, std::string *set) {
    std::vector<std::string> values;
    std::istringstream in(row.cycle);
    for (std::string v; in >> v;)
        values.push_back(v);
    auto now = r.get(row.key);
    if (values.empty() || !now) return {};
    size_t next = 0;
    // Wraps at the end: with "none present masked", "masked" at index 2 gives (2 + 1) % 3 = 0,
    // "none". An unlisted value leaves next at 0.
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] == *now) next = (i + 1) % values.size();
    // A refused value returns the registry's error text and leaves *set untouched, so no script
    // line is given for it.
    if (std::string e = r.set(row.key, values[next]); !e.empty()) return e;
    if (set) *set = "set " + std::string(row.key) + " " + values[next];
    // Reads the row again, so the message shows what the registry now holds in the panel's own
    // wording.
    return std::string(row.label) + " " + ReadPanelRow(r, row).value;
}

// Only raises the request flag; p.on does not change here.
std::string PressPower(Power &p) {
    if (p.on) return "The device is on; the power button only switches it on.";
    p.buttonPressed = true;
    return "Power button pressed: the device switches on.";
}

} // namespace sim::window
