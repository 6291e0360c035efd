// The window's plain input parts: key mapping, window-to-LCD conversion and the mouse as pen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "device.h"
#include "script/script.h"
#include "window/keymap.h"
#include "window/layout.h"
#include "window/record.h"

namespace {

using namespace sim::window;

KeyAction Dev(uint16_t code) {
    return {KeyAction::DeviceKey, code};
}

// The code is compared just for device keys, so window actions match by kind alone. The form is
// not compared here; the Alt test checks it separately.
void ExpectAction(const KeyAction &got, const KeyAction &want) {
    EXPECT_EQ(got.kind, want.kind);
    if (want.kind == KeyAction::DeviceKey) {
        EXPECT_EQ(got.code, want.code);
    }
}

// The first flag of KeyMods is Shift: F2 alone gives 0xD1 and with Shift 0x8B. A combination
// without a mapping, such as Shift+F10, must give an empty action and not fall back to the plain
// key.
TEST(WindowKeys, PcKeysGiveDeviceCodesAndWindowActions) {
    struct Case {
        PcKey key;
        KeyMods mods;
        KeyAction want;
    } cases[] = {
        {PcKey::Escape, {}, Dev(1)},
        {PcKey::Return, {}, Dev(13)},
        {PcKey::Backspace, {}, Dev(12)},
        {PcKey::Delete, {}, Dev(12)},
        {PcKey::Left, {}, Dev(2)},
        {PcKey::Up, {}, Dev(3)},
        {PcKey::Right, {}, Dev(4)},
        {PcKey::Down, {}, Dev(5)},
        {PcKey::F2, {}, Dev(0xD1)},
        {PcKey::F11, {}, Dev(0xB6)},
        {PcKey::F2, {true, false}, Dev(0x8B)},
        {PcKey::F3, {true, false}, Dev(0x84)},
        {PcKey::Home, {}, Dev(0xE047)},
        {PcKey::Tab, {}, Dev(0x22)},
        {PcKey::F1, {}, {KeyAction::Help, 0}},
        {PcKey::F12, {}, {KeyAction::Screenshot, 0}},
        {PcKey::Q, {false, true}, {KeyAction::Quit, 0}},
        {PcKey::Q, {}, {}}, // a plain q is typed text, not a window action
        {PcKey::F10, {true, false}, {}},
        {PcKey::Other, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        ExpectAction(MapPcKey(c.key, c.mods), c.want);
    }
}

// Letters are folded to upper case before they become codes, so a and A press the same key. A
// typed 1 and a typed Y therefore both end as code Y.
TEST(WindowKeys, TypedCharactersGiveTheDeviceKeyOfThatName) {
    struct Case {
        char32_t c;
        KeyAction want;
    } cases[] = {
        {'a', Dev('A')},
        {'z', Dev('Z')},
        {'Y', Dev('Y')},
        {'0', Dev('0')},
        // Digits press the keys that carry them on the device's keypad (row 1 opens with 1).
        {'1', Dev('Y')},
        {'2', Dev('Z')},
        {'3', Dev('3')},
        {'4', Dev('U')},
        {'7', Dev('Q')},
        {'9', Dev('S')},
        {' ', Dev(0x20)},
        {':', Dev(0xB7)},
        {'.', Dev(0xB8)},
        {';', Dev(0xB9)},
        {'#', Dev(0x33)}, // the device's # key gives the code of 3
        {'?', {KeyAction::Help, 0}},
        {',', {}},
        {U'\u00e9', {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<uint32_t>(c.c));
        ExpectAction(MapTypedChar(c.c), c.want);
    }
}

// Unlike typed digits, the keypad gives the digit's own code: 9 here is '9', while a typed 9 is
// 'S'. The argument is the number 0 to 9, not a character, and 10 is already out of range.
TEST(WindowKeys, KeypadDigitsGiveTheDigitCodes) {
    ExpectAction(MapKeypadDigit(9), Dev('9'));
    ExpectAction(MapKeypadDigit(0), Dev('0'));
    ExpectAction(MapKeypadDigit(10), {});
}

// Alt gives the key as the second entry kind, Alt+Shift as a single key event; the recorded
// line gives that event back.
TEST(WindowKeys, AltGivesTheSecondEntryKindAndAltShiftASingleKey) {
    // Named keys come in through key with ch 0, printable ones through ch. The Q row passes both,
    // as a real key press can, and must still give one code.
    const struct {
        PcKey key;
        char32_t ch;
        bool shift;
        KeyAction::Form form;
        uint16_t code;
        const char *line; // as recorded
    } cases[] = {
        {PcKey::Other, ' ', false, KeyAction::Other, 0x20, "keyevent other:SPACE"},
        {PcKey::Escape, 0, true, KeyAction::Single, 1, "single key ESC"},
        {PcKey::Escape, 0, false, KeyAction::Other, 1, "keyevent other:ESC"},
        {PcKey::Other, 'y', false, KeyAction::Other, 'Y', "keyevent other:Y"},
        {PcKey::Q, 'q', false, KeyAction::Other, 'Q', "keyevent other:Q"},
        {PcKey::F2, 0, false, KeyAction::Other, 0xD1, "keyevent other:FUNC"},
        {PcKey::Return, 0, true, KeyAction::Single, 13, "single key ENTER"},
    };
    sim::Device d;
    std::string path = (std::filesystem::temp_directory_path() / "dgsim-alt-record.dgs").string();
    Recorder rec;
    // An empty string from open means success. The test stops here otherwise, since the checks at
    // the end read this file back.
    ASSERT_EQ(rec.open(path), "");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // The third flag is Alt. Shift then selects the form: Single when it is held, Other when
        // it is not.
        KeyAction a = MapAltKey(c.key, c.ch, {c.shift, false, true});
        EXPECT_EQ(a.kind, KeyAction::DeviceKey);
        EXPECT_EQ(a.form, c.form);
        EXPECT_EQ(a.code, c.code);
        // The recorder gets the expected code, not a.code, so the check of the file stays
        // independent of the check of the mapping.
        if (c.form == KeyAction::Other)
            rec.otherKey(c.code, 0);
        else
            rec.singleKey(c.code, 0);
        std::vector<sim::Command> cmds;
        std::string err;
        // This parses the expected line. Together with the search at the end, which finds the same
        // text in the file, it shows that the recorded line is a valid script command.
        EXPECT_TRUE(sim::ParseScript(c.line, d.registry, &cmds, &err)) << err;
    }
    // F1 opens the help in the plain mapping and '~' has no device key, so Alt has no code to send
    // for either.
    EXPECT_EQ(MapAltKey(PcKey::F1, 0, {false, false, true}).kind, KeyAction::None); // no key
    EXPECT_EQ(MapAltKey(PcKey::Other, '~', {false, false, true}).kind, KeyAction::None);
    // The recorder is still open at this point, so the lines must already have reached the file
    // when each key call returns.
    std::ifstream in(path);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The added line break makes the match end where the recorded line ends, so a longer line with
    // the same beginning does not count.
    for (const auto &c : cases)
        EXPECT_NE(all.find(std::string(c.line) + "\n"), std::string::npos) << all;
}

// Every special key can be typed from the PC keyboard, no PC key gives two of them, and the
// help lists each one.
TEST(WindowKeys, EverySpecialKeyHasOnePcKeyAndIsInTheHelp) {
    std::set<std::string> names;
    std::string help;
    for (const std::string &l : HelpLines())
        help += l + "\n";
    for (const SpecialKey &k : SpecialKeys()) {
        SCOPED_TRACE(k.label);
        std::string name = PcKeyName(k);
        ASSERT_FALSE(name.empty());
        EXPECT_TRUE(names.insert(name).second) << name << " is given twice";
        // A non-zero typed character means the key is reached by typing it. Otherwise it needs
        // pcKey, with Shift if withShift is set. Both ways must lead to the code in the table.
        KeyAction a = k.typed ? MapTypedChar(static_cast<char32_t>(k.typed))
                              : MapPcKey(k.pcKey, {k.withShift, false});
        ExpectAction(a, Dev(k.code));
        // The trailing space stops a short name from matching the start of a longer one: "F1 " is
        // not found in "F11 ". The label needs a space on both sides for the same reason.
        EXPECT_NE(help.find(name + " "), std::string::npos);
        EXPECT_NE(help.find(std::string(" ") + k.label + " "), std::string::npos);
    }
}

// The LCD starts at 8,8, so an LCD coordinate is (window - 8) / zoom, rounded down. At zoom 2 the
// last column is 8 + 640 - 1 = 647, which gives 639 / 2 = 319, and 648 is outside. Window column 7
// gives -1, and -1 / 2 is 0 in C++, so the bounds have to be tested before the division. The LCD
// coordinates of the outside cases are not compared.
TEST(WindowGeometry, WindowPixelsMapToLcdPixelsAtAnyZoom) {
    struct Case {
        int zoom, wx, wy;
        bool inside;
        int lx, ly;
    } cases[] = {
        {1, 8, 8, true, 0, 0},         {1, 327, 247, true, 319, 239},
        {1, 328, 100, false, 0, 0},    {2, 8, 8, true, 0, 0},
        {2, 9, 9, true, 0, 0},         {2, 10, 11, true, 1, 1},
        {2, 647, 487, true, 319, 239}, {2, 648, 487, false, 0, 0},
        {2, 7, 100, false, 0, 0},      {3, 8 + 3 * 100 + 2, 8 + 3 * 50, true, 100, 50},
        {3, 0, 0, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " at " << c.wx << "," << c.wy);
        LcdView v{8, 8, c.zoom, 320, 240};
        auto at = WindowToLcd(v, c.wx, c.wy);
        ASSERT_EQ(at.has_value(), c.inside);
        if (at) {
            EXPECT_EQ(*at, std::make_pair(c.lx, c.ly));
        }
    }
    // Clamping always gives a pixel, where WindowToLcd gives none. In the last case x is held at 0
    // while y still converts normally: (20 - 8) / 2 = 6.
    LcdView v{8, 8, 2, 320, 240};
    EXPECT_EQ(ClampToLcd(v, -50, 3), std::make_pair(0, 0));
    EXPECT_EQ(ClampToLcd(v, 5000, 5000), std::make_pair(319, 239));
    EXPECT_EQ(ClampToLcd(v, 7, 20), std::make_pair(0, 6)); // one pixel left of the LCD
}

// Each test gets a fresh tracker with no contact down. At zoom 2 two window pixels make one LCD
// pixel, so the offsets from 8 in the tests are twice the expected coordinates.
struct PenCase : testing::Test {
    LcdView v{8, 8, 2, 320, 240};
    PenTracker pen;
};

TEST_F(PenCase, PressMoveReleaseGiveDownMoveLiftInLcdPixels) {
    auto down = pen.press(v, PenTracker::Left, false, 8 + 20, 8 + 40);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->kind, kEntryPenDown);
    EXPECT_EQ(down->x, 10);
    EXPECT_EQ(down->y, 20);
    EXPECT_EQ(down->contact, 0);
    // 21 / 2 and 41 / 2 round down to 10 and 20, the position already reported, so no move is
    // sent.
    EXPECT_TRUE(pen.motion(v, 8 + 21, 8 + 41).empty()); // still the same LCD pixel
    auto moves = pen.motion(v, 8 + 30, 8 + 40);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].kind, kEntryPenMove);
    EXPECT_EQ(moves[0].x, 15);
    // 2000 is held at column 319 and -30 at row 0. Once a contact is down, leaving the LCD neither
    // lifts it nor stops its moves.
    auto off = pen.motion(v, 2000, -30); // dragged off the screen: held at its edge
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].x, 319);
    EXPECT_EQ(off[0].y, 0);
    auto lift = pen.release(v, PenTracker::Left, 2000, -30);
    ASSERT_TRUE(lift);
    EXPECT_EQ(lift->kind, kEntryPenLift);
    EXPECT_EQ(lift->x, 319);
    EXPECT_FALSE(pen.down(0));
    EXPECT_TRUE(pen.motion(v, 100, 100).empty()); // no contact, no moves
}

TEST_F(PenCase, RightButtonOrCtrlDrivesTheSecondContact) {
    auto right = pen.press(v, PenTracker::Right, false, 100, 100);
    ASSERT_TRUE(right);
    EXPECT_EQ(right->contact, 1);
    auto left = pen.press(v, PenTracker::Left, false, 200, 200);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->contact, 0);
    // There is one mouse position, so a single motion gives one move for each contact that is
    // down.
    EXPECT_EQ(pen.motion(v, 300, 300).size(), 2u); // both contacts follow the mouse
    auto liftRight = pen.release(v, PenTracker::Right, 300, 300);
    ASSERT_TRUE(liftRight);
    EXPECT_EQ(liftRight->contact, 1);
    // Contact 0 has to be up again before the Ctrl part, which presses the left button a second
    // time.
    pen.release(v, PenTracker::Left, 300, 300);

    auto ctrl = pen.press(v, PenTracker::Left, true, 100, 100);
    ASSERT_TRUE(ctrl);
    EXPECT_EQ(ctrl->contact, 1);
    // release is not told about Ctrl, so the tracker must remember at the press which contact the
    // button took. Deciding at the release would lift contact 0 and leave contact 1 down.
    auto lift = pen.release(v, PenTracker::Left, 100, 100); // Ctrl may be let go first
    ASSERT_TRUE(lift);
    EXPECT_EQ(lift->contact, 1);
}

TEST_F(PenCase, PressesOffTheLcdAndStrayReleasesGiveNothing) {
    // At zoom 2 the LCD ends at column 647, so 700 is beside it. A press must start on the LCD,
    // although a drag may leave it.
    EXPECT_FALSE(pen.press(v, PenTracker::Left, false, 700, 100)); // on the panel
    EXPECT_FALSE(pen.release(v, PenTracker::Left, 100, 100));
    EXPECT_FALSE(pen.press(v, 2, false, 100, 100)); // the middle button
    ASSERT_TRUE(pen.press(v, PenTracker::Left, false, 100, 100));
    // liftAll takes no position and ends whatever is still down. The second call gives nothing, so
    // no contact is lifted twice.
    auto lifts = pen.liftAll();
    ASSERT_EQ(lifts.size(), 1u);
    EXPECT_EQ(lifts[0].kind, kEntryPenLift);
    EXPECT_TRUE(pen.liftAll().empty());
}

} // namespace
