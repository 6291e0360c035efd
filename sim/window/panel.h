// The window's state panel: which device state keys it shows, under which label and in which
// form. A model that comes later appears by its row here; a key not registered shows "-".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {
class Registry;
struct Power;
} // namespace sim

namespace sim::window {

struct PanelRow {
    enum Kind {
        Text,  // the value as it is, with `unit` after it
        Flag,  // "1" reads `yes`, "0" reads `no`
        Lamps, // the LED indicator word: red 4, green 2, blue 1
    };
    const char *label;
    const char *key;
    Kind kind = Text;
    const char *yes = "";
    const char *no = "";
    const char *unit = "";
    // Values a click on the row steps through, separated by blanks ("none present masked");
    // empty: the row only shows its key.
    const char *cycle = "";
};

const std::vector<PanelRow> &PanelRows();

struct PanelLine {
    std::string label;
    std::string value;           // "-" when the device has no such key
    std::vector<uint32_t> lamps; // Lamps rows: the colour of each lamp, dark when off
    bool clickable = false;      // a click steps the row's value (drawn as a button)
};

// The characters of the label column: the longest label and two blanks, so no label is cut
// and none touches the frame of a clickable value.
int PanelLabelChars(const std::vector<PanelRow> &rows);
// The characters the value column keeps room for.
constexpr int kPanelValueChars = 16;

constexpr uint32_t kLampOff = 0x404040;

// The panel's last lines: every fault key that is set (fault.* not 0 or none), one a line
// ("led_open", "ram_stuck 0x…" for a value other than 1), in exactly `lines` lines ("Faults
// none" when none is set, "+N more faults" when they do not fit).
constexpr int kFaultLines = 5;
std::vector<PanelLine> FaultLines(const Registry &r, int lines = kFaultLines);

PanelLine ReadPanelRow(const Registry &r, const PanelRow &row);
std::vector<PanelLine> ReadPanel(const Registry &r, const std::vector<PanelRow> &rows);

// The row a click in the panel at this height above its first line hits, if any.
std::optional<size_t> PanelRowAt(int offsetY, size_t rows, int lineHeight);
// A click on a row that steps through values: sets the key to the value after the one it
// holds (the first when it holds none of them). Returns what to tell the person, empty
// when the row does not step; *set gets the script line that does the same ("set K V").
std::string ClickPanelRow(Registry &r, const PanelRow &row, std::string *set);

// The power button: switches the device on when the program has switched it off, as the
// script command `power` does. Returns what to tell the person.
std::string PressPower(Power &p);

} // namespace sim::window
