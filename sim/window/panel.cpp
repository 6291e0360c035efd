// The state panel's rows, read through the device registry.
#include "window/panel.h"

#include "core/registry.h"
#include "device.h"

namespace sim::window {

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
        {"Card A:", "card.A"},
        {"Card B:", "card.B"},
        {"USB cable", "usb.host_connected", PanelRow::Flag, "connected", "out"},
        {"USB host port", "usb.host_device"},
        {"Date", "clock.date"},
        {"Time", "clock.time"},
        {"Alarm", "rtc.alarm"},
        {"Events queued", "events.queued"},
    };
    return rows;
}

PanelLine ReadPanelRow(const Registry &r, const PanelRow &row) {
    PanelLine line{row.label, "-", {}};
    auto v = r.get(row.key);
    if (!v) return line;
    line.value = *v;
    switch (row.kind) {
    case PanelRow::Text:
        line.value += row.unit;
        break;
    case PanelRow::Flag:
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

std::string PressPower(Power &p) {
    if (p.on) return "The device is on; the power button only switches it on.";
    p.buttonPressed = true;
    return "Power button pressed: the device switches on.";
}

} // namespace sim::window
