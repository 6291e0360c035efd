// What a script run leaves behind and starts from: the order of profile keys, golden
// screens, the JUnit file.
#include <gtest/gtest.h>

#include <filesystem>

#include "device.h"
#include "host/png.h"
#include "host/profile.h"
#include "script/golden.h"
#ifdef DG_HAVE_JUNIT
#include <tinyxml2.h>

#include "script/junit.h"
#endif

namespace {

namespace fs = std::filesystem;

// Anything left by an earlier run is deleted first; the golden test depends on this, as it begins
// with a missing file. Nothing removes the folder afterwards, so its files can be looked at after
// a failure.
fs::path FreshDir(const char *name) {
    fs::path dir = fs::path(::testing::TempDir()) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// battery.volts ends a ramp: set after it (name order) it used to leave no ramp.
TEST(ScriptSetup, ProfileKeysApplyInDocumentOrder) {
    sim::Settings keys;
    // An empty string means success here and in the calls below, and any other text is the error.
    // Nested objects become dotted keys, and the document puts volts before ramp, the reverse of
    // name order, so sorting the keys would show.
    ASSERT_EQ(sim::ParseProfileText(R"({"battery": {"volts": 4.0, "ramp": "4.0:3.0:5"}})", &keys),
              "");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].first, "battery.volts");
    sim::Device dev;
    ASSERT_EQ(sim::ApplySettingsInOrder(dev, keys), "");
    // The ramp survives because it was applied last.
    EXPECT_EQ(dev.registry.get("battery.ramp"), "4.0:3.0:5");
    // The other order ends the ramp, as asked.
    ASSERT_EQ(
        sim::ApplySettingsInOrder(dev, {{"battery.ramp", "4.0:3.0:5"}, {"battery.volts", "4"}}),
        "");
    EXPECT_EQ(dev.registry.get("battery.ramp"), "none");
}

// The steps build on each other through the golden file on disk: missing, written, matched, off by
// one pixel, then rewritten. The number passed is how many pixels may differ, and the last
// argument allows the golden to be written.
TEST(ScriptOutput, GoldenScreenFailsOnAChangedPixelUntilUpdated) {
    fs::path dir = FreshDir("dgsim-golden");
    std::string golden = (dir / "screen.png").string(), diff = (dir / "screen.diff.png").string();
    sim::Lcd lcd;
    lcd.clear(0xFFFFFF);
    lcd.text(10, 10, "HELLO", 0, 0, 0);
    EXPECT_NE(sim::CompareWithGolden(lcd, golden, 0, diff, false).find("--update-goldens"),
              std::string::npos); // a missing golden fails and is not written by itself
    EXPECT_FALSE(fs::exists(golden));
    ASSERT_EQ(sim::CompareWithGolden(lcd, golden, 0, diff, true), "");
    EXPECT_EQ(sim::CompareWithGolden(lcd, golden, 0, diff, false), "");
    // The pixel lies on the white background, far from the text, so turning it black is a real
    // change of exactly one pixel.
    lcd.setPixel(300, 200, 0x000000);
    std::string why = sim::CompareWithGolden(lcd, golden, 0, diff, false);
    EXPECT_NE(why.find("1 pixels differ"), std::string::npos) << why;
    int w, h;
    std::vector<uint32_t> px;
    ASSERT_EQ(sim::ReadPng(diff, &w, &h, &px), "");
    // Pixels are stored row by row, 320 to a row, so the point (300, 200) is at index 200 * 320 +
    // 300 = 64300.
    EXPECT_EQ(px[200 * 320 + 300], 0xFF0000u); // the differing pixel in red
    EXPECT_NE(px[0], 0xFF0000u);
    EXPECT_EQ(sim::CompareWithGolden(lcd, golden, 1, diff, false), ""); // within the tolerance
    // Updating makes the changed screen the new golden, so the comparison after it passes with no
    // tolerance at all.
    ASSERT_EQ(sim::CompareWithGolden(lcd, golden, 0, diff, true), "");
    EXPECT_EQ(sim::CompareWithGolden(lcd, golden, 0, diff, false), "");
}

#ifdef DG_HAVE_JUNIT
TEST(ScriptOutput, JunitFileHoldsOneCaseAndTheFailure) {
    fs::path dir = FreshDir("dgsim-junit");
    // Failed and hung runs both count as failures, while a bad script is reported as an error. A
    // passed run must leave the test case without a child.
    const struct {
        sim::ScriptResult result;
        const char *element; // the child of the test case, or none
    } cases[] = {
        {sim::kScriptPassed, nullptr},
        {sim::kScriptFailed, "failure"},
        {sim::kScriptHung, "failure"},
        {sim::kScriptBad, "error"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.result);
        sim::RunRecord record;
        record.result = c.result;
        record.seconds = 2.5;
        sim::StepRecord step;
        step.line = 3;
        // The quotes, ampersand and angle brackets all have a meaning in XML. They have to be
        // escaped on writing for the parser to give back the same text below.
        step.text = "expect-text \"A & <B>\"";
        step.seconds = 2.5;
        record.steps.push_back(step);
        // The message has two lines: the first is expected in the message attribute, and "failed",
        // from the second, in the element's text.
        if (c.element) record.steps.back().message = "t.dgs:3: expect-text \"A & <B>\"\n  failed";
        // Each row writes to the same path, so the writer has to replace the former file rather
        // than add to it.
        std::string path = (dir / "junit.xml").string();
        ASSERT_EQ(sim::WriteJunit(path, "t.dgs", record), "");
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(doc.LoadFile(path.c_str()), tinyxml2::XML_SUCCESS);
        const tinyxml2::XMLElement *suite =
            doc.FirstChildElement("testsuites")->FirstChildElement("testsuite");
        ASSERT_NE(suite, nullptr);
        EXPECT_EQ(suite->IntAttribute("tests"), 1);
        const tinyxml2::XMLElement *test = suite->FirstChildElement("testcase");
        ASSERT_NE(test, nullptr);
        EXPECT_STREQ(test->Attribute("name"), "t.dgs");
        EXPECT_DOUBLE_EQ(test->DoubleAttribute("time"), 2.5);
        const tinyxml2::XMLElement *f = test->FirstChildElement();
        if (!c.element) {
            EXPECT_EQ(f, nullptr);
            // A passed run has no child element, so the checks below, which read from f, must not
            // be reached.
            continue;
        }
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f->Name(), c.element);
        EXPECT_STREQ(f->Attribute("message"), "t.dgs:3: expect-text \"A & <B>\"");
        EXPECT_NE(std::string(f->GetText()).find("failed"), std::string::npos);
    }
}
#endif

} // namespace
