// The window's plain output parts: the layout of buttons, the state panel, the power button,
// the composed picture and the recording of input as script lines.
#include <gtest/gtest.h>

#include <map>

#include "device.h"
#include "script/script.h"
#include "window/frame.h"
#include "window/keymap.h"
#include "window/layout.h"
#include "window/panel.h"
#include "window/record.h"

namespace {

using namespace sim::window;

TEST(WindowLayout, ButtonsFitTheWindowAndNeitherOverlapNorCoverTheLcd) {
    for (int zoom : {1, 2, 3}) {
        SCOPED_TRACE(zoom);
        Layout l = MakeLayout(320, 240, zoom, 16, 30);
        Rect lcd{l.lcd.x, l.lcd.y, 320 * zoom, 240 * zoom};
        // Zoom 1 is the tight case, as the LCD itself is then just 240 pixels high.
        EXPECT_GE(l.height, 32 * kCharH); // room for the help
        size_t keys = 0;
        for (size_t i = 0; i < l.buttons.size(); ++i) {
            const Rect &b = l.buttons[i].box;
            EXPECT_GE(b.x, 0);
            EXPECT_LE(b.x + b.w, l.width);
            EXPECT_LE(b.y + b.h, l.status.y);
            // Boxes count as half-open: one that ends at lcd.x does not overlap an LCD that starts
            // there. The comparison of two buttons below uses the same rule, so neighbours may
            // touch.
            bool overLcd = b.x < lcd.x + lcd.w && lcd.x < b.x + b.w && b.y < lcd.y + lcd.h &&
                           lcd.y < b.y + b.h;
            EXPECT_FALSE(overLcd) << l.buttons[i].label;
            // Starting at i + 1 compares each pair once and never a button with itself.
            for (size_t j = i + 1; j < l.buttons.size(); ++j) {
                const Rect &o = l.buttons[j].box;
                bool overlap =
                    b.x < o.x + o.w && o.x < b.x + b.w && b.y < o.y + o.h && o.y < b.y + b.h;
                EXPECT_FALSE(overlap) << l.buttons[i].label << " / " << l.buttons[j].label;
            }
            if (l.buttons[i].kind == Button::DeviceKey) ++keys;
            // A click on the middle of a box must find that same button, which ties the hit test
            // to the geometry checked above.
            const Button *hit = HitButton(l, b.x + b.w / 2, b.y + b.h / 2);
            ASSERT_NE(hit, nullptr);
            EXPECT_EQ(hit->label, l.buttons[i].label);
        }
        EXPECT_EQ(keys, SpecialKeys().size() + 6); // and Esc, Enter, the four arrows
        EXPECT_EQ(HitButton(l, lcd.x + 5, lcd.y + 5), nullptr);
    }
}

// Esc, Enter and the arrows are on the strip too; the simulator's help button does not look
// like the device's Help key.
TEST(WindowLayout, StripHasTheCommonKeysAndTheHelpButtonIsTheSimulators) {
    Layout l = MakeLayout(320, 240, 2, 16, 30);
    std::map<std::string, uint16_t> strip;
    std::string help;
    for (const Button &b : l.buttons) {
        // Only device keys go into the map, so the simulator's own help button cannot stand in for
        // the device's Help key. A repeated label would keep the last code.
        if (b.kind == Button::DeviceKey) strip[b.label] = b.code;
        if (b.kind == Button::Help) help = b.label;
    }
    const std::map<std::string, uint16_t> common = {{"Esc", 1},    {"Enter", 13}, {"Left", 2},
                                                    {"Up", 3},     {"Right", 4},  {"Down", 5},
                                                    {"Help", 0x95}};
    // The [] operator adds a missing label with code 0, which then fails the comparison. The
    // absence of F1 is therefore tested with count, which adds nothing.
    for (const auto &[label, code] : common)
        EXPECT_EQ(strip[label], code) << label;
    EXPECT_EQ(help, "F1 keys");
    // The device's F1 key reads "dev F1" on the strip: no strip button is the PC's F1.
    EXPECT_EQ(strip.count("F1"), 0u);
    // This is the code that Shift+F3 gives on the PC keyboard, which is why the plain label F1
    // would mislead.
    EXPECT_EQ(strip["dev F1"], 0x84);
    EXPECT_GT(l.trace.h, 0);
    EXPECT_GE(l.trace.y, l.strip.y + l.strip.h);
}

// The power button stays where it is when the panel gets more rows.
TEST(WindowLayout, PowerButtonKeepsItsPlaceAsThePanelGrows) {
    auto power = [](const Layout &l) {
        for (const Button &b : l.buttons)
            if (b.kind == Button::Power) return b.box;
        // Without a power button the result is an empty box. The width check below is needed for
        // that case, as two empty boxes would compare equal.
        return Rect{};
    };
    Rect few = power(MakeLayout(320, 240, 2, 3, 10)), many = power(MakeLayout(320, 240, 2, 40, 10));
    EXPECT_GT(few.w, 0);
    EXPECT_EQ(few.x, many.x);
    EXPECT_EQ(few.y, many.y);
}

TEST(WindowPanel, RowsReadTheirKeysAndShowDashForKeysNotThere) {
    sim::Registry r;
    // The registry callbacks capture these strings by reference, so changing them later changes
    // what the next ReadPanel shows, with no new registration.
    std::string on = "1", led = "5", volts = "4.12";
    r.add(
        "t.on", [&] { return on; }, [](const std::string &) { return std::string(); });
    r.addReadOnly("t.led", [&] { return led; });
    r.addReadOnly("t.volts", [&] { return volts; });
    // The fields after the style are the texts for on and off, then a unit that is added to the
    // value. The last row names a key the registry does not have.
    std::vector<PanelRow> rows = {
        {"Power", "t.on", PanelRow::Flag, "on", "off"},
        {"LED", "t.led", PanelRow::Lamps},
        {"Battery", "t.volts", PanelRow::Text, "", "", " V"},
        {"Card A:", "t.no_such_key"},
    };
    auto lines = ReadPanel(r, rows);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].value, "on");
    // 5 is binary 101, so the two outer lamps are lit, in red and blue, and the middle one is off.
    EXPECT_EQ(lines[1].lamps, (std::vector<uint32_t>{0xFF0000, kLampOff, 0x0000FF}));
    EXPECT_EQ(lines[2].value, "4.12 V");
    EXPECT_EQ(lines[3].label, "Card A:");
    // A missing key still gives a line, so the lines keep the same indexes as the rows.
    EXPECT_EQ(lines[3].value, "-");
    on = "0";
    led = "junk";
    lines = ReadPanel(r, rows);
    EXPECT_EQ(lines[0].value, "off");
    EXPECT_EQ(lines[1].value, "junk"); // shown as it is, without lamps
    EXPECT_TRUE(lines[1].lamps.empty());
}

// A card is inserted, masked, taken out and write-protected by clicks on its rows.
TEST(WindowPanel, ClicksOnTheCardRowsStepThroughTheirStates) {
    sim::Device d;
    const auto &rows = PanelRows();
    auto row = [&](const char *key) {
        for (const PanelRow &r : rows)
            if (std::string(r.key) == key) return r;
        // ADD_FAILURE records the error but does not leave the lambda, so some row still has to be
        // returned.
        ADD_FAILURE() << key << " has no row";
        return rows[0];
    };
    std::string set;
    // The card starts as present, and three clicks go round the whole cycle: masked, none and
    // present again. Each click returns the text to show and puts the matching script line in set.
    EXPECT_EQ(ClickPanelRow(d.registry, row("card.B"), &set), "Card B: masked");
    EXPECT_EQ(set, "set card.B masked");
    EXPECT_EQ(ClickPanelRow(d.registry, row("card.B"), &set), "Card B: none");
    EXPECT_EQ(ClickPanelRow(d.registry, row("card.B"), &set), "Card B: present");
    EXPECT_EQ(ClickPanelRow(d.registry, row("card.A.wp"), &set), "Card A: protect on");
    EXPECT_EQ(*d.registry.get("card.A.wp"), "1");
    EXPECT_EQ(ClickPanelRow(d.registry, row("power.on"), &set), ""); // shows only
    EXPECT_EQ(PanelRowAt(-1, rows.size(), kPanelLineH), std::nullopt);
    // The position counts from the top of the first row, so two full rows and 3 pixels fall in row
    // 2. The first pixel below the last row belongs to no row.
    EXPECT_EQ(PanelRowAt(kPanelLineH * 2 + 3, rows.size(), kPanelLineH), 2u);
    EXPECT_EQ(PanelRowAt(kPanelLineH * static_cast<int>(rows.size()), rows.size(), kPanelLineH),
              std::nullopt);
}

TEST(WindowPanel, EveryRowOfTheDevicePanelReadsAKeyOrShowsDash) {
    sim::Device d;
    for (const PanelLine &l : ReadPanel(d.registry, PanelRows())) {
        SCOPED_TRACE(l.label);
        EXPECT_FALSE(l.value.empty());
    }
    EXPECT_EQ(ReadPanelRow(d.registry, PanelRows()[0]).value, "on");
}

TEST(WindowPanel, FaultLinesShowEverySetFault) {
    sim::Device d;
    auto lines = FaultLines(d.registry, 3);
    // The result has as many lines as asked for, even with no fault set; unused ones stay empty.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].label + " " + lines[0].value, "Faults none");
    ASSERT_EQ(d.registry.set("fault.led_open", "1"), "");
    ASSERT_EQ(d.registry.set("fault.ram_stuck", "0x30000000-0x30000400:0xFF=0"), "");
    lines = FaultLines(d.registry, 3);
    EXPECT_EQ(lines[0].label + " " + lines[0].value, "Faults led_open");
    // rfind with position 0 tests for a beginning, so the text after the address range is left
    // open.
    EXPECT_EQ(lines[1].value.rfind("ram_stuck 0x30000000-0x30000400:", 0), 0u);
    EXPECT_EQ(lines[2].value, "");
    ASSERT_EQ(d.registry.set("fault.touch_dead", "1"), "");
    ASSERT_EQ(d.registry.set("fault.back_open", "1"), "");
    lines = FaultLines(d.registry, 3);
    ASSERT_EQ(lines.size(), 3u);
    // back_open was set last but comes first, so the lines do not follow the order of setting.
    // With four faults and three lines, two are shown and the last line counts the other two.
    EXPECT_EQ(lines[0].value, "back_open");
    EXPECT_EQ(lines[2].value, "+2 more faults");
}

// buttonPressed is just a request: PressPower leaves p.on alone, and ignores the press while the
// device is on.
TEST(WindowPanel, PowerButtonSwitchesOnOnlyADeviceThatIsOff) {
    sim::Power p;
    p.on = true;
    PressPower(p);
    EXPECT_FALSE(p.buttonPressed);
    p.on = false;
    PressPower(p);
    EXPECT_TRUE(p.buttonPressed);
}

// Counts the pixels of this colour in a box.
int PixelsOf(const Canvas &c, const Rect &r, uint32_t colour) {
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x)
            n += c.at(x, y) == colour ? 1 : 0;
    return n;
}

// Every label of the panel is drawn whole ("Touch panel FW", "Card A: protect"), and the rows
// a click steps look like buttons: framed, lit while the mouse is over them.
TEST(WindowFrame, PanelLabelsAreWholeAndClickableRowsLookClickable) {
    sim::Device d;
    const auto &rows = PanelRows();
    std::vector<PanelLine> panel = ReadPanel(d.registry, rows);
    Layout l = MakeLayout(d.lcd.width(), d.lcd.height(), 2, static_cast<int>(rows.size()), 30);
    Canvas c;
    UiState ui;
    ComposeFrame(l, d.lcd, panel, ui, &c);
    // These repeat the colours the frame is drawn with, so a change of those colours has to be
    // made here too.
    constexpr uint32_t kLabelInk = 0x505050, kEdge = 0x808080, kHover = 0xD8E8FF;
    // The values start in one common column behind the longest label, so PanelLabelChars must
    // cover every row.
    int x = l.panel.x + 8, valueX = x + PanelLabelChars(rows) * kCharW;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].label);
        int y = l.panelRowsY + static_cast<int>(i) * kPanelLineH;
        // Ink in the cell of the last character shows that the label was not cut short. This needs
        // labels that are not empty and do not end in a space.
        int last = static_cast<int>(std::string(rows[i].label).size()) - 1;
        EXPECT_GT(PixelsOf(c, {x + last * kCharW, y, kCharW, kCharH}, kLabelInk), 0);
        EXPECT_LE(x + (last + 1) * kCharW, valueX); // the label ends before its value
        // An empty cycle string marks a row that only shows its value. Comparing for equality
        // below also checks that such rows get no frame.
        bool clickable = *rows[i].cycle != '\0';
        EXPECT_EQ(panel[i].clickable, clickable);
        EXPECT_EQ(c.at(valueX - 4, y + kPanelLineH / 2) == kEdge, clickable); // its frame
    }
    size_t card = 0;
    // The walk has no end check, so the panel must keep a row for card.A.
    while (std::string(rows[card].key) != "card.A")
        ++card;
    ui.hoverRow = static_cast<int>(card);
    ComposeFrame(l, d.lcd, panel, ui, &c);
    int y = l.panelRowsY + static_cast<int>(card) * kPanelLineH;
    // The frame edge was found at valueX - 4, so valueX - 2 lies inside it, where the hover colour
    // fills the background.
    EXPECT_EQ(c.at(valueX - 2, y + 1), kHover);
}

TEST(WindowFrame, LcdPixelsAreZoomedAndDarkWhilePoweredOff) {
    sim::Lcd lcd;
    lcd.clear(0xFFFFFF);
    lcd.setPixel(10, 20, 0xFF0000);
    // At zoom 3 the LCD pixel 10,20 fills a 3 by 3 block that starts at 30,60. Column 33 is then
    // the first one of the white neighbour.
    Layout l = MakeLayout(lcd.width(), lcd.height(), 3, 2, 4);
    Canvas c;
    UiState ui;
    ComposeFrame(l, lcd, {}, ui, &c);
    ASSERT_EQ(c.width, l.width);
    for (int dy = 0; dy < 3; ++dy)
        for (int dx = 0; dx < 3; ++dx)
            EXPECT_EQ(c.at(l.lcd.x + 30 + dx, l.lcd.y + 60 + dy), 0xFF0000u);
    EXPECT_EQ(c.at(l.lcd.x + 33, l.lcd.y + 60), 0xFFFFFFu);
    // The LCD keeps its content; only the flag in the UI state changes. Both the red and the white
    // pixel must turn black, so the darkness comes from composing the frame.
    ui.powerOn = false;
    ComposeFrame(l, lcd, {}, ui, &c);
    EXPECT_EQ(c.at(l.lcd.x + 30, l.lcd.y + 60), 0u);
    EXPECT_EQ(c.at(l.lcd.x + 33, l.lcd.y + 60), 0u);
}

// A recording replays: each line is a valid script command that gives the same input back.
TEST(WindowRecord, RecordedLinesAreScriptCommandsThatGiveTheInputBack) {
    sim::Device d;
    for (int code : {1, 13, 0xD1, 12, 32, 2, 5, 0x59, 0x30, 0xB1, 0x22, 0xE047}) {
        SCOPED_TRACE(code);
        std::string line = KeyLine(static_cast<uint16_t>(code));
        std::vector<sim::Command> cmds;
        std::string err;
        // The test must stop if parsing fails, because the next check reads the first command and
        // its first argument.
        ASSERT_TRUE(sim::ParseScript(line, d.registry, &cmds, &err)) << line << ": " << err;
        int back = -1;
        ASSERT_TRUE(sim::ParseKeyCode(cmds[0].args[0], &back));
        EXPECT_EQ(back, code) << line;
    }
    // Contact 0 is left out of the line and contact 1 is written as a third number.
    struct Case {
        sim::PenPoint p;
        const char *line;
    } pens[] = {
        {{kEntryPenDown, 10, 20, 0}, "pen down 10 20"},
        {{kEntryPenMove, 319, 0, 1}, "pen move 319 0 1"},
        {{kEntryPenLift, 5, 6, 0}, "pen up 5 6"},
    };
    for (const Case &c : pens) {
        EXPECT_EQ(PenLine(c.p), c.line);
        std::vector<sim::Command> cmds;
        std::string err;
        EXPECT_TRUE(sim::ParseScript(c.line, d.registry, &cmds, &err)) << err;
    }
    // The argument is in millionths of the unit that run takes, rounded to one decimal. 40000 is
    // 0.04 and rounds to zero, so no line is written; 50000 is 0.05 and rounds up to 0.1; 12.34
    // becomes 12.3.
    EXPECT_EQ(RunLine(40000), "");
    EXPECT_EQ(RunLine(50000), "run 0.1");
    EXPECT_EQ(RunLine(12340000), "run 12.3");
}

} // namespace
