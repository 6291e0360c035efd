// Value entry: the digit keys (shared with the menu hotkeys) and the loop-count dialog.
#include <string>
#include <vector>

#include "shell/menu.h"
#include "shell/value_entry.h"
#include "support/sim_fixture.h"

namespace {

using dgtest::SimTest;

// The loop ties both ends together: row d-1 of the hotkey table must carry the character of d, and
// its key must convert back to that same character. Zero has no row in this range, so it is
// checked by itself below.
TEST(DigitKeys, RowsOneToNineOfTheHotkeysAreTheDigitKeys) {
    for (int d = 1; d <= 9; ++d) {
        SCOPED_TRACE(d);
        EXPECT_EQ(DgHotkeyTable[d - 1].cRow, '0' + d);
        EXPECT_EQ(DgDigitForKey(DgHotkeyTable[d - 1].cKey), '0' + d);
    }
    EXPECT_EQ(DgDigitForKey('0'), '0');
    EXPECT_EQ(DgDigitForKey(0x100 | 'Y'), '1'); // low 8 bits decide
    // 0x31, 0x32 and 0x34 are the characters 1, 2 and 4, which are no digit keys here because Y, Z
    // and U carry those digits. 0x79 is a small y, so case is not folded.
    for (int key : {0x31, 0x32, 0x34, 0x41, 0x79, 13})
        EXPECT_EQ(DgDigitForKey(key), 0) << key;
}

class LoopsDialog : public SimTest {};

TEST_F(LoopsDialog, TypedDigitsAcceptedOrCancelled) {
    // Y, Z, U and S type 1, 2, 4 and 9. In the DEL row the result is 4 and not 14, so the 1 that
    // DEL leaves is gone too before U adds its digit.
    const struct {
        std::vector<dgtest::Step> steps;
        int result;
        uint32_t value;
    } cases[] = {
        {{"key Y", "key 0", "key 0", "key ENTER"}, 1, 100},
        {{"key Z", "key 3", "tap 10 200"}, 1, 23},  // a tap accepts
        {{"key 0", "key FUNC"}, 1, 0},              // zero is a value
        {{"key Y", "key Z", "key ESC"}, 0, 77},     // cancel keeps the value
        {{"key ENTER"}, 0, 77},                     // an empty accept too
        {{"keys SSSSSSS", "key ENTER"}, 1, 999999}, // a seventh digit is ignored
        {{"key Y", "key Z", "key DEL", "key 0x62", "key B", "key U", "key ENTER"}, 1, 4},
        {{"key A", "key 1", "key Y", "key ENTER"}, 1, 1},     // no digit keys
        {{"keyevent press:Y press:ESC", "key ENTER"}, 0, 77}, // the last entry decides
        {{"keyevent other:Y press:Y", "key ENTER"}, 0, 77},   // a type-16 entry ends the walk
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.steps.front().script);
        // Starting at 77, a value no accepted case produces, shows whether the dialog wrote to v
        // at all.
        uint32_t v = 77;
        auto r = Run([&] { return DgLoopsDialog(&v); }, c.steps);
        EXPECT_EQ(r.value, c.result);
        EXPECT_EQ(v, c.value);
    }
}

TEST_F(LoopsDialog, ShowsTheOldValueAndTheDigitsEightPixelsApart) {
    uint32_t v = 100000;
    auto r = Run([&] { return DgLoopsDialog(&v); },
                 {[&](sim::Device &) {
                      EXPECT_TRUE(Shows("LOOPS (times)."));
                      EXPECT_TRUE(Shows("OLD : "));
                      EXPECT_TRUE(Shows("NEW : "));
                      EXPECT_TRUE(Shows("100000"));
                  },
                  "key Y", "key Z",
                  [&](sim::Device &d) {
                      // Matching on y0 and the exact text keeps the old value 100000 out of the
                      // count. The first digit starts at x 160 and the second at 160 + 8 = 168.
                      int digits = 0;
                      for (const sim::TextItem &t : d.lcd.texts())
                          if (t.y0 == 60 && (t.text == "1" || t.text == "2")) {
                              EXPECT_EQ(t.x0, t.text == "1" ? 160 : 168);
                              ++digits;
                          }
                      EXPECT_EQ(digits, 2);
                  },
                  "key DEL",
                  [&](sim::Device &d) {
                      for (const sim::TextItem &t : d.lcd.texts())
                          EXPECT_NE(t.text, "2");
                      // Column 170 lies in the second digit's cell, which starts at 168, so this
                      // shows that DEL also cleared the pixels and not just the text entry.
                      EXPECT_EQ(d.lcd.pixel(170, 70), 0xFFFFFFu);
                  },
                  "key ENTER"});
    EXPECT_EQ(r.value, 1);
    EXPECT_EQ(v, 1u);
}

} // namespace
