// LCD and backlight tests: geometry of every screen kind, the order of the screens, the
// display and backlight state they leave behind, and the frame-rate start-up.
#include <string>
#include <vector>

#include "host/profile.h"
#include "platform/krnllib.h"
#include "platform/sdklib.h"
#include "shell/input.h"
#include "support/sim_fixture.h"
#include "tests/lcd_test.h"

namespace {

using dgtest::Step;

// Fixture for screen tests that are driven by steps: a step either checks the display while the
// tested code waits, or sends the key that lets it go on.
class LcdTests : public dgtest::SimTest {
  protected:
    // The run mode is set through a free function and not through the device, so it is put back to
    // 0 on both sides of a test. Otherwise the unattended mode set by one test would carry into
    // the next, which waits for keys.
    LcdTests() { DgSetRunMode(0); }
    ~LcdTests() override { DgSetRunMode(0); }

    // Changes the size by way of a profile text, for example {"screen": {"width": 161, "height":
    // 121}}. A failed ASSERT leaves only this helper; the calling test still runs on.
    void UseScreen(int w, int h) {
        std::map<std::string, std::string> keys;
        std::string json = R"({"screen": {"width": )" + std::to_string(w) + R"(, "height": )" +
                           std::to_string(h) + "}}";
        ASSERT_EQ(sim::ParseProfileText(json, &keys), "");
        ASSERT_EQ(sim::ApplySettings(dev, keys), "");
    }
    uint32_t Px(int x, int y) const { return dev.lcd.pixel(x, y); }
    // A step that checks the screen shown at this wait, then a key to go on.
    static void Screens(std::vector<Step> *steps, std::function<void(sim::Device &)> check) {
        steps->emplace_back(std::move(check));
        steps->emplace_back("key 13");
    }
    // Passes n screens without looking at them, one key each.
    static void Keys(std::vector<Step> *steps, int n) {
        for (int i = 0; i < n; ++i)
            steps->emplace_back("key 13");
    }
};

TEST_F(LcdTests, ColorBarsSplitTheScreenInThirdsAndStepTheBacklight) {
    // The level and the setting start at different values, so restoring one from the other would
    // be noticed at the end.
    Set("backlight.level", "1");
    Set("sysvar.6", "3");
    dev.lcd.fg = 0x123456;
    dev.lcd.bg = 0xABCDEF;
    dev.logCalls = true;
    const char *names[] = {"CLOSE", "LOW", "MIDDLE", "HIGH"};
    std::vector<Step> steps;
    // i is captured by value because the steps run later, inside Run, when the loop is over. names
    // can be captured by reference, as it lives until the test ends.
    for (int i = 0; i < 4; ++i)
        Screens(&steps, [&, i](sim::Device &d) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(d.lcd.showsText("BACK LIGHT"));
            EXPECT_TRUE(d.lcd.showsText(names[i]));
            EXPECT_EQ(d.registry.get("backlight.level"), std::to_string(i));
            EXPECT_EQ(d.registry.get("sysvar.6"), std::to_string(i));
        });
    auto r = Run([] { return DgLcdColorBars(); }, steps);
    ASSERT_EQ(r.value, 1);
    auto fills = CallsOf("FillRect");
    // Guards the three indexed reads below. The borders are the thirds of 320 rounded down, 106
    // and 213, which makes the bands 106, 107 and 107 pixels wide.
    ASSERT_GE(fills.size(), 3u);
    EXPECT_EQ(fills[0], "FillRect(0,0,106,240,0)");
    EXPECT_EQ(fills[1], "FillRect(106,0,213,240,0)");
    EXPECT_EQ(fills[2], "FillRect(213,0,320,240,0)");
    EXPECT_EQ(Px(105, 5), 0xFF0000u);
    EXPECT_EQ(Px(106, 5), 0x123456u); // band border in the kept colour
    EXPECT_EQ(Px(107, 5), 0x00FF00u);
    EXPECT_EQ(Px(214, 5), 0x0000FFu);
    EXPECT_EQ(Px(319, 5), 0x123456u); // frame
    // Level, setting and both colours are back as they were.
    EXPECT_EQ(dev.registry.get("backlight.level"), "1");
    EXPECT_EQ(dev.registry.get("sysvar.6"), "3");
    EXPECT_EQ(dev.lcd.fg, 0x123456u);
    EXPECT_EQ(dev.lcd.bg, 0xABCDEFu);
    EXPECT_EQ(dev.drivers.openHandles(), 0u);
}

// The pattern test's fourteen screens, each checked on its first and last rows or columns,
// on an even-sized and an odd-sized screen.
TEST_F(LcdTests, PatternTestScreensOnEvenAndOddScreens) {
    // Expected values that depend on the size. The last row is 239 on the even screen, an odd
    // index and so white where rows alternate, but 120 on the odd screen, which is black; columns
    // 319 and 160 behave alike. The ramp values fit 255 * (h - y) / h rounded down: with 240 rows,
    // row 1 gives 253 (0xFD) and the last row 1; with 121 rows they are 252 (0xFC) and 2.
    struct Size {
        int w, h;
        uint32_t lastRowAlt, lastColAlt; // last row / column of the alternating screens
        uint32_t redSecond, redBottom, blueBottom, greenBottom, greyBottom;
    };
    const Size sizes[] = {
        {320, 240, 0xFFFFFF, 0xFFFFFF, 0xFD0000, 0x010000, 0x000001, 0x000100, 0x010101},
        {161, 121, 0x000000, 0x000000, 0xFC0000, 0x020000, 0x000002, 0x000200, 0x020202}};
    for (const Size &sz : sizes) {
        SCOPED_TRACE(std::to_string(sz.w) + "x" + std::to_string(sz.h));
        UseScreen(sz.w, sz.h);
        int mx = sz.w - 1, my = sz.h - 1;
        std::vector<Step> steps;
        // Each colour is checked in two opposite corners, so a fill that stops a row or column
        // short is caught. The copy capture keeps c valid after this loop has ended.
        for (uint32_t c : {0xFF0000u, 0x0000FFu, 0x00FF00u, 0x000000u, 0xFFFFFFu})
            Screens(&steps, [=](sim::Device &d) {
                EXPECT_EQ(d.lcd.pixel(0, 0), c);
                EXPECT_EQ(d.lcd.pixel(mx, my), c);
            });
        Screens(&steps, [=](sim::Device &d) {
            EXPECT_EQ(d.lcd.pixel(0, 0), 0xFF0000u);
            EXPECT_EQ(d.lcd.pixel(mx, 1), sz.redSecond);
            EXPECT_EQ(d.lcd.pixel(mx, my), sz.redBottom);
        });
        Screens(&steps, [=](sim::Device &d) { EXPECT_EQ(d.lcd.pixel(0, my), sz.blueBottom); });
        Screens(&steps, [=](sim::Device &d) {
            EXPECT_EQ(d.lcd.pixel(0, 0), 0x00FF00u);
            EXPECT_EQ(d.lcd.pixel(0, my), sz.greenBottom);
        });
        Screens(&steps, [=](sim::Device &d) { // grey ramp
            EXPECT_EQ(d.lcd.pixel(0, 0), 0xFFFFFFu);
            EXPECT_EQ(d.lcd.pixel(mx, my), sz.greyBottom);
        });
        // 161 does not divide evenly into sixteen bands, so the purple corner also shows that the
        // last band reaches the right edge there.
        Screens(&steps, [=](sim::Device &d) { // bands: blue on the left, purple on the right
            EXPECT_EQ(d.lcd.pixel(0, 0), 0x0000FFu);
            EXPECT_EQ(d.lcd.pixel(mx, my), 0x800080u);
        });
        Screens(&steps, [=](sim::Device &d) { // white lines on the even rows
            EXPECT_EQ(d.lcd.pixel(0, 0), 0xFFFFFFu);
            EXPECT_EQ(d.lcd.pixel(mx, 1), 0x000000u);
        });
        // The inverse of the screen before: even rows are black and odd rows white, which is why
        // the last row depends on the height.
        Screens(&steps, [=](sim::Device &d) { // alternate rows
            EXPECT_EQ(d.lcd.pixel(0, 0), 0x000000u);
            EXPECT_EQ(d.lcd.pixel(mx, 1), 0xFFFFFFu);
            EXPECT_EQ(d.lcd.pixel(0, my), sz.lastRowAlt);
        });
        Screens(&steps, [=](sim::Device &d) { // white lines on the even columns
            EXPECT_EQ(d.lcd.pixel(0, my), 0xFFFFFFu);
            EXPECT_EQ(d.lcd.pixel(1, 0), 0x000000u);
        });
        Screens(&steps, [=](sim::Device &d) { // alternate columns
            EXPECT_EQ(d.lcd.pixel(0, my), 0x000000u);
            EXPECT_EQ(d.lcd.pixel(1, 0), 0xFFFFFFu);
            EXPECT_EQ(d.lcd.pixel(mx, 0), sz.lastColAlt);
        });
        steps.emplace_back([](sim::Device &d) {
            EXPECT_TRUE(d.lcd.showsText("OK(O)")); // the verdict prompt
        });
        steps.emplace_back("key O");
        dev.lcd.fg = 0x345678;
        auto r = Run([] { return DgLcdPatternTest(); }, steps);
        // Fourteen screens at two steps each, plus the prompt check and its key, make 30. A
        // smaller count would mean that the last checks never ran.
        EXPECT_EQ(r.stepsUsed, static_cast<int>(steps.size()));
        EXPECT_EQ(r.value, 1);
    }
}

TEST_F(LcdTests, BandsAreTwentyPixelsWideOnA320Screen) {
    dev.logCalls = true;
    std::vector<Step> steps;
    // Nine keys lead to the tenth screen, the bands, which the next step checks before any further
    // key.
    Keys(&steps, 9); // five colours, three ramps, the grey ramp
    steps.emplace_back([](sim::Device &d) {
        EXPECT_EQ(d.lcd.pixel(19, 100), 0x0000FFu);
        EXPECT_EQ(d.lcd.pixel(20, 100), 0x0080FFu);
        EXPECT_EQ(d.lcd.pixel(300, 100), 0x800080u);
    });
    // One key leaves the bands and four pass the line screens; the N then answers the verdict
    // prompt, which gives 0.
    Keys(&steps, 5);
    steps.emplace_back("key N");
    auto r = Run([] { return DgLcdPatternTest(); }, steps);
    EXPECT_EQ(r.value, 0);
    std::vector<std::string> bands;
    // Picks the fills that start at row 0 and end at row 240. Since exactly 16 must remain, a
    // full-height FillRect from another screen would fail the test too.
    for (const std::string &c : CallsOf("FillRect"))
        if (c.find(",0,") != std::string::npos && c.find(",240,0)") != std::string::npos)
            bands.push_back(c);
    ASSERT_EQ(bands.size(), 16u);
    // 320 / 16 = 20, so band 15 runs from 300 to 320, its right edge being the next band's left.
    for (int p = 0; p < 16; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(bands[p], "FillRect(" + std::to_string(20 * p) + ",0," +
                                std::to_string(20 * (p + 1)) + ",240,0)");
    }
}

TEST_F(LcdTests, UnattendedRunsGoThroughEveryScreenAndRestoreTheColour) {
    struct Case {
        const char *name;
        std::function<int()> run;
        int screens;
        int result;
    };
    // The main LCD test is wrapped to fit the int signature, so its 1 is fixed and its real checks
    // are the delay count and the colours.
    const Case cases[] = {
        {"main LCD",
         [] {
             DgMainLcdTest();
             return 1;
         },
         13, 1},
        {"pattern", [] { return DgLcdPatternTest(); }, 14, 1},
        {"backlight", [] { return DgBackLightTest(); }, 16, 1},
    };
    // No steps are supplied from here on: the tests are called directly and must get by without
    // keys.
    DgSetRunMode(kRunUnattended);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, because the Delay(50) calls counted below stand for that case's
        // screens.
        dev.calls.clear();
        dev.logCalls = true;
        dev.lcd.fg = 0x0A0B0C;
        dev.lcd.bg = 0xFFFFFF;
        EXPECT_EQ(c.run(), c.result);
        EXPECT_EQ(CallsOf("Delay(50)").size(), static_cast<size_t>(c.screens));
        EXPECT_EQ(dev.lcd.fg, 0x0A0B0Cu);
        EXPECT_EQ(dev.lcd.bg, 0xFFFFFFu);
    }
}

// Four background colours, each shown at the four levels, make 16 screens; with a check and a key
// for each, 32 steps. The level and the setting start at 2 and 1, neither of them the last step's
// 3, so a missing restore shows.
TEST_F(LcdTests, BacklightTestSwitchesTheLevelBeforeItsName) {
    Set("backlight.level", "2");
    Set("sysvar.6", "1");
    const char *names[] = {"CLOSE", "LOW", "MIDDLE", "HIGH"};
    const uint32_t screens[] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
    std::vector<Step> steps;
    for (int s = 0; s < 4; ++s)
        for (int j = 0; j < 4; ++j)
            Screens(&steps, [&, s, j](sim::Device &d) {
                SCOPED_TRACE(std::to_string(s) + "/" + std::to_string(j));
                EXPECT_EQ(d.lcd.pixel(5, 5), screens[s]);
                EXPECT_TRUE(d.lcd.showsText(names[j]));
                EXPECT_EQ(d.registry.get("backlight.level"), std::to_string(j));
                EXPECT_EQ(d.registry.get("sysvar.6"), std::to_string(j));
            });
    auto r = Run([] { return DgBackLightTest(); }, steps);
    EXPECT_EQ(r.value, 1);
    EXPECT_EQ(r.stepsUsed, 32);
    EXPECT_EQ(dev.registry.get("backlight.level"), "2");
    EXPECT_EQ(dev.registry.get("sysvar.6"), "1");
}

TEST_F(LcdTests, BacklightRestoredWhenTheDeviceCannotBeOpened) {
    Set("backlight.level", "3");
    Set("sysvar.6", "2");
    Set("fault.back_open", "1");
    dev.logCalls = true;
    DgSetRunMode(kRunUnattended);
    EXPECT_EQ(DgBackLightTest(), 1);
    EXPECT_EQ(DgLcdColorBars(), 1);
    // The open is tried, but after it fails no control call may follow. The level therefore stays
    // at 3, while the setting must still end at its old 2.
    EXPECT_TRUE(CallsOf("DeviceIoControl").empty());
    EXPECT_FALSE(CallsOf("CreateFile(\"\\\\?\\BACK\"").empty());
    EXPECT_EQ(dev.registry.get("backlight.level"), "3");
    EXPECT_EQ(dev.registry.get("sysvar.6"), "2");
    // 0 is the answer when the device cannot be opened, although the level itself is 3.
    EXPECT_EQ(DgGetBackLight(), 0);
    EXPECT_EQ(dev.drivers.openHandles(), 0u);
}

TEST_F(LcdTests, BacklightDeviceOperations) {
    dev.logCalls = true;
    DgSetBackLight(3);
    EXPECT_EQ(dev.registry.get("backlight.level"), "3");
    EXPECT_EQ(DgGetBackLight(), 3);
    // Two equal entries, one from the set and one from the get: each call opens the device for
    // itself, and the handle count below shows that both closed it.
    EXPECT_EQ(CallsOf("CreateFile"),
              (std::vector<std::string>{"CreateFile(\"\\\\?\\BACK\",3221225472,0,3,0)",
                                        "CreateFile(\"\\\\?\\BACK\",3221225472,0,3,0)"}));
    EXPECT_EQ(dev.drivers.openHandles(), 0u);
    // The setting only reads with 0xFFFF.
    Set("sysvar.6", "2");
    // The return value is the setting before the call. 0xFFFF returns 2 and leaves it; 0 also
    // returns 2 but stores 0.
    EXPECT_EQ(DgBackLightSetting(0xFFFF), 2);
    EXPECT_EQ(dev.registry.get("sysvar.6"), "2");
    EXPECT_EQ(DgBackLightSetting(0), 2);
    EXPECT_EQ(dev.registry.get("sysvar.6"), "0");
}

TEST_F(LcdTests, FrameRateStartUp) {
    struct Case {
        const char *name;
        const char *readFaults;
        int reads;
        bool traced;
    };
    // readFaults is how many reads fail, with -1 for no end of failures. One failure costs a
    // second read; when that fails as well there is no third, and a trace is left.
    const Case cases[] = {
        {"readable block", "0", 1, false},
        {"one failed read: read again", "1", 2, false},
        {"unreadable block: applied, not overwritten", "-1", 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The stored rate and the display's rate differ, so the 72 found afterwards can only come
        // from the start-up having applied it.
        Set("tad.frame_rate", "72");
        Set("lcd.frame_rate", "60");
        Set("fault.tad_read", c.readFaults);
        // Copied after the settings above are made, so a difference later would be the doing of
        // DgLcdFreqInit.
        auto before = dev.tad.bytes;
        dev.trace.clear();
        dev.calls.clear();
        dev.logCalls = true;
        DgLcdFreqInit();
        EXPECT_EQ(CallsOf("ReadTADInfo").size(), static_cast<size_t>(c.reads));
        EXPECT_TRUE(CallsOf("WriteTADInfo").empty());
        EXPECT_EQ(CallsOf("InitLCDFreq").size(), 1u);
        EXPECT_EQ(dev.tad.bytes, before);
        EXPECT_EQ(dev.registry.get("lcd.frame_rate"), "72");
        EXPECT_EQ(!dev.trace.empty(), c.traced);
        Set("fault.tad_read", "0");
    }
}

} // namespace
