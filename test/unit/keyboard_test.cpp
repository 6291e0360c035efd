// Keyboard tests: the full 50-key test (new keys only, one per event, the type-16 stop,
// the 6 s limit), the main-board lists per model (10 s for the whole list) and the
// reliability key test. Walks must stop at the record's last real entry.
#include <cstdio>

#include "support/sim_fixture.h"
#include "tests/keyboard.h"

namespace {

using dgtest::Step;

std::string Press(uint32_t code) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "keyevent press:0x%X", code);
    return buf;
}

Step Wait(double seconds) {
    return Step(
        [seconds](sim::Device &d) { d.clock.advance(static_cast<uint64_t>(seconds * 1e6)); });
}

class Keyboard : public dgtest::SimTest {
  protected:
    // Presses of every key of the layout except the rows listed.
    static std::vector<Step> AllKeys(std::initializer_list<int> except = {}) {
        std::vector<Step> steps;
        for (int i = 0; i < kKeyLayoutCount; ++i)
            if (std::find(except.begin(), except.end(), i) == except.end())
                steps.emplace_back(Press(DgKeyLayout[i].dwCode));
        return steps;
    }
    // The inside of a key's box is inverted (black) once the key is marked.
    bool Marked(int row) const {
        const DgKeyBox &k = DgKeyLayout[row];
        return dev.lcd.pixel(k.x1 + 2, k.y1 + 2) == 0x000000u;
    }
};

TEST_F(Keyboard, IndexOfFindsTheFirstRowOr50) {
    EXPECT_EQ(DgKeyIndexOf(0xB1), 0);
    EXPECT_EQ(DgKeyIndexOf(0xE047), 9);
    EXPECT_EQ(DgKeyIndexOf(0x33), 44); // "#" gives the code of the digit 3
    EXPECT_EQ(DgKeyIndexOf(0xB9), 49);
    EXPECT_EQ(DgKeyIndexOf(0x23), 50);
    EXPECT_EQ(DgKeyIndexOf(0x47), 21); // the code, not the label, decides
}

TEST_F(Keyboard, AllFiftyKeysPassAndDoublePressesCountOnce) {
    std::vector<Step> steps = {Press(0x41), Press(0x41)};
    std::vector<Step> rest = AllKeys({14}); // every key but "A", which came twice
    steps.insert(steps.end(), rest.begin(), rest.end());
    auto r = Run([] { return DgKeyboardTest(); }, steps);
    EXPECT_EQ(r.value, 1);
    EXPECT_EQ(r.stepsUsed, static_cast<int>(steps.size()));
    EXPECT_EQ(dev.lcd.fontType, 16); // restored
}

TEST_F(Keyboard, OneNewKeyPerEventAndTypeSixteenHidesWhatFollows) {
    // "A" and "B" in one event mark only "A"; "C" after a type-16 entry is not seen.
    std::vector<Step> steps = {"keyevent press:A press:B", "keyevent other:X press:C"};
    std::vector<Step> rest = AllKeys({14, 15, 16});
    steps.insert(steps.end(), rest.begin(), rest.end());
    steps.push_back([this](sim::Device &) {
        EXPECT_TRUE(Marked(14));
        EXPECT_FALSE(Marked(15));
        EXPECT_FALSE(Marked(16));
        EXPECT_TRUE(Marked(49));
    });
    steps.push_back(Wait(6));
    auto r = Run([] { return DgKeyboardTest(); }, steps);
    EXPECT_EQ(r.value, 0);
    EXPECT_TRUE(Marked(14)); // the marks stay on the screen
    EXPECT_FALSE(Marked(15));
}

TEST_F(Keyboard, OnlyNewKeysKeepTheTestAlive) {
    const struct {
        const char *what;
        std::vector<Step> steps;
        std::optional<int> expect; // empty: still waiting
    } cases[] = {
        {"idle 5.9 s", {Wait(5.9)}, std::nullopt},
        {"idle 6 s", {Wait(6)}, 0},
        {"a new key restarts the limit", {Wait(5), Press(0x41), Wait(5)}, std::nullopt},
        {"a marked key does not", {Press(0x41), Wait(5), Press(0x41), Wait(1)}, 0},
        {"nor a code of no key", {Wait(5), Press(0x99), Wait(1)}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto r = Run([] { return DgKeyboardTest(); }, c.steps);
        EXPECT_EQ(r.value, c.expect);
    }
}

TEST_F(Keyboard, WalksStopAtTheEndOfTheRecord) {
    // The event claims twelve entries; only eight fit in the record. Reading on would
    // read past it (and mark "A" from whatever lies there).
    std::vector<std::pair<uint32_t, uint16_t>> entries(12, {kEntryKeyPress, 0x99});
    DgEvent ev = sim::Input::KeyGroup(entries);
    ASSERT_EQ(ev.wCount, 12);
    auto r =
        Run([] { return DgKeyboardTest(); }, {[ev](sim::Device &d) { d.input.push(ev); }, Wait(6)});
    EXPECT_EQ(r.value, 0);
    auto mb =
        Run([] { return DgMbKeyTest(); }, {[ev](sim::Device &d) { d.input.push(ev); }, Wait(10)});
    EXPECT_EQ(mb.value, 0);
}

TEST_F(Keyboard, NoKeyboardPassesWithoutChangingTheFont) {
    Set("hw_option", "2");
    Set("font.type", "16");
    dev.logCalls = true;
    auto r = Run([] { return DgKeyboardTest(); });
    EXPECT_EQ(r.value, 1);
    EXPECT_TRUE(Shows("No Keyboard!"));
    EXPECT_TRUE(CallsOf("SetFontType").empty());
    EXPECT_EQ(CallsOf("Delay(200)").size(), 1u);
}

TEST_F(Keyboard, ModelListIsChosenByTheFirstCodeFound) {
    const struct {
        const char *shortName;
        const char *first;
        uint16_t count;
    } cases[] = {
        {"DG-K51-V", "9", 9}, {"DG-K62-V", "9", 9},   {"DG-K63-V", "9", 9},
        {"K62K51", "9", 9},   {"DG-R17-V", "ESC", 2}, {"DG-X00-V", "LEFT", 7},
        {"", "LEFT", 7},      {"k51", "LEFT", 7}, // plain, case-sensitive substring
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shortName);
        const DgMbKeyList *list = DgMbKeyListFor(c.shortName);
        EXPECT_EQ(list->nCount, c.count);
        EXPECT_STREQ(list->pKeys[0].szLabel, c.first);
    }
    // K62 and K51 in one name: K51 is searched first.
    EXPECT_EQ(DgMbKeyListFor("K62K51")->pKeys[1].dwCode, 0x49u);
    EXPECT_EQ(DgMbKeyListFor("DG-K63-V")->pKeys[5].dwCode, 0x4Bu); // label "k"
}

TEST_F(Keyboard, MainBoardKeysInOrderPass) {
    const struct {
        const char *model;
        std::vector<Step> steps;
    } cases[] = {
        {"DG-R17-V100-001", {"key A" /* a wrong key is no error */, "key ESC", "key FUNC"}},
        {"DG-X99-V100-001",
         {Press(0x02), Press(0x47), Press(0x48), Press(0xB1), Press(0xB4), Press(0x51),
          Press(0x04)}},
        {"DG-K62-V100-001",
         {Press(0x39), Press(0x84), Press(0x20), Press(0x56), Press(0x03), Press(0x22), Press(0x44),
          Press(0x51), Press(0x57)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.model);
        Set("model_name", c.model);
        auto r = Run([] { return DgMbKeyTest(); }, c.steps);
        EXPECT_EQ(r.value, 1);
        EXPECT_TRUE(Shows("MB KEY TEST"));
    }
}

TEST_F(Keyboard, MainBoardLimitIsTenSecondsForTheWholeList) {
    Set("model_name", "DG-K51-V100-001");
    std::vector<Step> steps = {Press(0x39), Wait(4),
                               Press(0x49), Wait(4),
                               Press(0x4A), [this](sim::Device &) { EXPECT_TRUE(Shows("N")); },
                               Wait(2)};
    auto r = Run([] { return DgMbKeyTest(); }, steps);
    EXPECT_EQ(r.value, 0);
    EXPECT_TRUE(Shows("N")); // the asked key stays
    EXPECT_FALSE(Shows("J"));
    // The right key hidden behind a type-16 entry does not count.
    auto hidden = Run([] { return DgMbKeyTest(); }, {"keyevent other:A press:9", Wait(10)});
    EXPECT_EQ(hidden.value, 0);
    EXPECT_TRUE(Shows("9"));
}

TEST_F(Keyboard, ReliabilityKeyTest) {
    const struct {
        const char *what;
        std::vector<Step> steps;
        int expect;
    } cases[] = {
        {"nobody there", {Wait(3)}, 1},
        {"a tap and key presses", {"tap 100 100", "key A", "keyevent press:B", Wait(3)}, 1},
        {"a type-16 entry", {"keyevent press:A other:B"}, 0},
        {"a type-16 entry past the record's end",
         {"keyevent press:1 press:2 press:3 press:4 press:5 press:6 press:7 press:8 other:9",
          Wait(3)},
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto r = Run([] { return DgNoKeyTest(); }, c.steps);
        EXPECT_EQ(r.value, c.expect);
        EXPECT_TRUE(Shows(" RELIABLITY KEY TEST..."));
    }
    // A failure throws away what was still queued.
    auto r = Run([] { return DgNoKeyTest(); }, {[](sim::Device &d) {
                     d.input.push(sim::Input::KeyGroup({{kEntryKeyOther, 'A'}}));
                     d.input.push(sim::Input::KeyPress('B'));
                 }});
    EXPECT_EQ(r.value, 0);
    EXPECT_TRUE(dev.input.empty());
}

} // namespace
