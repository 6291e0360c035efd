// Scenario scripts: parsing, delivery of input at the program's input waits, expectations.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "platform/sdklib.h"
#include "program/hotkeys.h"
#include "script/commands.h"
#include "script/runner.h"
#include "script/script.h"
#include "script/script_file.h"
#include "session.h"
#include "shell/input.h"
#include "support/sim_fixture.h"

namespace {

// A tiny program: shows every key or tap it gets, and the time when asked with T.
void EchoProgram() {
    for (;;) {
        int k = DgWaitKey();
        ClearScreen(0);
        PrintfXY(10, 10, "GOT %d", k);
        WriteComDebugMsg("got %d\n", k);
        if (k == 'S') Delay(500); // five seconds without waiting for input
        if (k == 'T') {           // a screen that stands only during a pause
            PrintfXY(10, 40, "BUSY");
            Delay(300);
            ClearScreen(0);
            PrintfXY(10, 40, "DONE");
        }
        if (k == 'F') { // a text drawn over with no time passing
            PrintfXY(10, 40, "FLASH");
            ClearScreen(0);
            PrintfXY(10, 40, "AFTER");
        }
        if (k == 'P') { // a screen that stands only while the program polls the clock
            PrintfXY(10, 40, "POLLING");
            DgDateTime t;
            for (int i = 0; i < 20000; ++i) // 2 s of clock reads, no pause, no input wait
                GetSysTime(&t);
            ClearScreen(0);
            PrintfXY(10, 40, "POLLED");
            WriteComDebugMsg("polled\n");
        }
    }
}

class Script : public dgtest::SimTest {
  protected:
    void SetUp() override { sim::UseProgramHotkeys(); }
    sim::ScriptResult RunText(const std::string &text, std::string *log = nullptr) {
        std::vector<sim::Command> cmds;
        std::string err;
        EXPECT_TRUE(sim::ParseScript(text, dev.registry, &cmds, &err)) << err;
        sim::Session s(dev);
        s.start(EchoProgram);
        std::ostringstream out;
        sim::ScriptResult r = sim::RunScript(s, cmds, "t.dgs", out);
        if (log) *log = out.str();
        return r;
    }
};

TEST_F(Script, ParsesAndRefusesBadLines) {
    const struct {
        const char *text;
        bool ok;
    } cases[] = {
        {"# comment\n\nkey Y\nkey ENTER\nkey 0xD1\nkey 13\n", true},
        {"keys \"HELLO WORLD\"\ntap 10 20 1\npen move 3 4\n", true},
        {"keyevent press:Y other:13 0x100000:FUNC\npenevent down:1,2@1 up:3,4\n", true},
        {"wait-text \"A B\" 2.5\nrun 0.25\nexpect-pixel 1 2 FF00aa\n", true},
        {"set clock.time 10:00:00\nexpect-state power.on 1\npower\nquit\n", true},
        {"frobnicate\n", false},
        {"key\n", false},
        {"key NOSUCHKEY\n", false},
        {"tap 10\n", false},
        {"tap 10 20 10\n", false},
        {"pen down 1 2 -1\n", false},
        {"tap 10 20 9\npen up 1 2 0\n", true},
        {"pen sideways 1 2\n", false},
        {"penevent up:1,2@12\n", false},
        {"penevent down:-5,400@1 up:0x10,2\n", true}, // exact entries, off the screen too
        {"penevent down:4294967336,90\n", false},
        {"penevent down:1,2,3\n", false},
        {"penevent down:1\n", false},
        {"keyevent Y\n", false},
        {"expect-text \"unterminated\n", false},
        {"set no.such.key 1\n", false},
        {"run -1\n", false},
        {"expect-pixel 1 2 red\n", false},
        {"wait-trace \"got 65\" 2\nwait-state adapter 0 5\nexpect-state battery.volts 4 ~0.1\n",
         true},
        {"expect-screen golden.png\nexpect-screen golden.png 12\n", true},
        {"expect-state battery.volts 4 0.1\n", false},
        {"expect-state battery.volts four ~0.1\n", false},
        {"expect-screen golden.png -1\n", false},
        // Times are finite, 0 .. one year (a chamber step runs to 100 hours).
        {"run 86400\nrun 0\nwait-text \"X\" 0.5\n", true},
        {"run 360000\nwait-text \"X\" 31536000\nrun 31536000\n", true},
        {"run 31536001\n", false},
        {"wait-no-text \"X\" 31536001\n", false},
        {"run inf\n", false},
        {"run nan\n", false},
        {"run 1e300\n", false},
        {"run 1e12\n", false},
        {"run 86401\n", true},
        {"wait-text \"X\" inf\n", false},
        {"wait-text \"X\" nan\n", false},
        {"wait-text \"X\" 1e300\n", false},
        {"wait-text \"X\" -5\n", false},
        {"wait-state adapter 1 nan\n", false},
        // Coordinates are integers on the 320 x 240 screen.
        {"tap 0 0\ntap 319 239\nexpect-pixel 319 239 000000\nsingle pen 5 5\n", true},
        {"tap 999 999\n", false},
        {"tap 320 10\n", false},
        {"tap 10 240\n", false},
        {"tap -1 10\n", false},
        {"tap nan nan\n", false},
        {"tap 4294967336 90\n", false},
        {"tap 10.5 20\n", false},
        {"pen move 400 10\n", false},
        {"single pen 1e9 5\n", false},
        {"expect-pixel nan nan 000000\n", false},
        {"expect-pixel 4294967296 4294967296 000000\n", false},
        {"expect-pixel 320 0 000000\n", false},
        {"expect-pixel 0 0 1000000\n", false},
        // Setup lines stand only at the top.
        {"profile p.json\nset adapter 0\nhang-limit 2\nkey Y\n", true},
        {"key Y\nprofile p.json\n", false},
        {"key Y\nhang-limit 2\n", false},
        {"hang-limit 0\n", false},
        {"hang-limit -1\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<sim::Command> cmds;
        std::string err;
        EXPECT_EQ(sim::ParseScript(c.text, dev.registry, &cmds, &err), c.ok) << err;
        EXPECT_EQ(err.empty(), c.ok);
    }
}

TEST_F(Script, RefusesReadOnlyKeysAndSuggestsNearNames) {
    const struct {
        const char *text, *says;
    } cases[] = {
        {"set power.cycles 3\n", "read-only"},
        {"wait-txt \"A\"\n", "did you mean wait-text?"},
        {"expect-txt \"A\"\n", "did you mean expect-text?"},
        {"set battery.volt 4\n", "did you mean battery.volts?"},
        {"expect-state batery.volts 4\n", "did you mean battery.volts?"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<sim::Command> cmds;
        std::string err;
        EXPECT_FALSE(sim::ParseScript(c.text, dev.registry, &cmds, &err));
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
}

TEST_F(Script, ErrorsNameTheLine) {
    std::vector<sim::Command> cmds;
    std::string err;
    EXPECT_FALSE(sim::ParseScript("key Y\n\nkey ???\n", dev.registry, &cmds, &err));
    EXPECT_EQ(err.rfind("3: ", 0), 0u) << err;
}

TEST_F(Script, KeysArriveOneAtATimeAtInputWaits) {
    EXPECT_EQ(RunText("expect-no-text \"GOT\"\n"
                      "keys AB\n"
                      "expect-text \"GOT 66\"\n"
                      "expect-trace \"got 65\"\n"
                      "tap 5 5\n"
                      "expect-text \"GOT 0\"\n"
                      "key ESC\n"
                      "expect-text \"GOT 1\"\n"),
              sim::kScriptPassed);
}

TEST_F(Script, FailedExpectationReportsLineAndScreen) {
    std::string log;
    EXPECT_EQ(RunText("key A\nexpect-text \"GOT 99\"\nkey B\n", &log), sim::kScriptFailed);
    EXPECT_NE(log.find("t.dgs:2: expect-text \"GOT 99\""), std::string::npos) << log;
    EXPECT_NE(log.find("GOT 65"), std::string::npos) << log; // what the screen showed
}

TEST_F(Script, RunLetsTimePassAndWaitTextTimesOut) {
    EXPECT_EQ(RunText("set clock.time 10:00:00\nrun 2.5\nexpect-state clock.time 10:00:02\n"),
              sim::kScriptPassed);
    std::string log;
    EXPECT_EQ(RunText("wait-text \"NEVER\" 3\n", &log), sim::kScriptFailed);
    EXPECT_NE(log.find("within 3 s"), std::string::npos) << log;
}

TEST_F(Script, ExpectationsWaitForTheProgramToSettle) {
    // After S the program spends five seconds without waiting for input; the key that
    // follows is delivered after that, not thrown away.
    EXPECT_EQ(RunText("key S\nkey Q\nexpect-text \"GOT 81\"\n"), sim::kScriptPassed);
}

TEST_F(Script, WaitTextSeesAScreenThatStandsOnlyDuringAPause) {
    EXPECT_EQ(RunText("key T\nwait-text \"BUSY\"\nwait-text \"DONE\"\nkey A\n"
                      "expect-text \"GOT 65\"\n"),
              sim::kScriptPassed);
    // An expectation is checked only once the program waits for input again.
    EXPECT_EQ(RunText("key T\nexpect-text \"BUSY\"\n"), sim::kScriptFailed);
}

// The expectations after a wait look at the moment the wait saw, not at a later screen.
TEST_F(Script, ExpectationsAfterAWaitSeeWhatTheWaitSaw) {
    EXPECT_EQ(RunText("key T\nwait-text \"BUSY\"\nexpect-text \"BUSY\"\nexpect-no-text \"DONE\"\n"
                      "wait-text \"DONE\"\nexpect-no-text \"BUSY\"\n"),
              sim::kScriptPassed);
}

// A screen drawn inside a busy poll (no pause, no input wait) stands for virtual time.
TEST_F(Script, WaitTextSeesAScreenShownDuringABusyPoll) {
    EXPECT_EQ(RunText("key P\nwait-text \"POLLING\"\nexpect-no-trace \"polled\"\n"
                      "wait-text \"POLLED\"\n"),
              sim::kScriptPassed);
}

TEST_F(Script, WaitForTraceAndState) {
    EXPECT_EQ(RunText("key P\nwait-trace \"polled\" 5\nexpect-text \"POLLED\"\n"
                      "set adapter.toggle 2\nwait-state adapter 0 5\nexpect-state adapter 0\n"),
              sim::kScriptPassed);
    std::string log;
    // Only lines written after the previous command count.
    EXPECT_EQ(RunText("key A\nwait-trace \"got 65\" 1\n", &log), sim::kScriptPassed) << log;
    EXPECT_EQ(RunText("key A\nrun 1\nwait-trace \"got 65\" 1\n", &log), sim::kScriptFailed);
    EXPECT_NE(log.find("no new trace line held \"got 65\" within 1 s"), std::string::npos) << log;
    EXPECT_EQ(RunText("wait-state adapter 0 2\n", &log), sim::kScriptFailed);
    EXPECT_NE(log.find("adapter did not become \"0\" within 2 s"), std::string::npos) << log;
}

TEST_F(Script, StateWithinATolerance) {
    EXPECT_EQ(RunText("set battery.volts 4.02\nexpect-state battery.volts 4.0 ~0.05\n"),
              sim::kScriptPassed);
    EXPECT_EQ(RunText("set battery.volts 4.1\nexpect-state battery.volts 4.0 ~0.05\n"),
              sim::kScriptFailed);
}

TEST_F(Script, PixelAndStateExpectations) {
    EXPECT_EQ(RunText("key A\nexpect-pixel 319 239 FFFFFF\nexpect-state lcd.on 1\n"),
              sim::kScriptPassed);
    EXPECT_EQ(RunText("key A\nexpect-pixel 0 0 000000\n"), sim::kScriptFailed);
}

// A bad value is found when the script is read, before earlier lines change anything.
TEST_F(Script, SetWithABadValueIsABadScript) {
    std::vector<sim::Command> cmds;
    std::string err;
    EXPECT_FALSE(sim::ParseScript("set clock.date 2030-01-01\nrun 1\nset clock.time 99:00:00\n",
                                  dev.registry, &cmds, &err));
    EXPECT_NE(err.find("3: clock.time"), std::string::npos) << err;
    EXPECT_EQ(dev.registry.get("clock.date"), "2026-01-01");
    EXPECT_EQ(dev.registry.get("clock.time"), "00:00:00");
    EXPECT_EQ(dev.registry.check("clock.time", "12:00:00"), "");
    EXPECT_EQ(dev.registry.get("clock.time"), "00:00:00");
}

TEST_F(Script, QuitStopsTheProgram) {
    EXPECT_EQ(RunText("quit\nexpect-text \"GOT\"\n"), sim::kScriptFailed);
}

// Texts are parts of a screen text or, written /…/, regular expressions.
TEST_F(Script, TextArgumentsMayBeRegularExpressions) {
    const struct {
        const char *text;
        sim::ScriptResult result;
    } cases[] = {
        {"key A\nexpect-text \"/GOT 6[0-9]$/\"\n", sim::kScriptPassed},
        {"key A\nexpect-text \"/^GOT 7/\"\n", sim::kScriptFailed},
        {"key A\nexpect-no-text /^GOT.9/\n", sim::kScriptPassed},
        {"key A\nwait-trace \"/got [0-9]+/\" 1\n", sim::kScriptPassed},
        {"key T\nwait-text /B.SY/\n", sim::kScriptPassed},
        {"key A\nexpect-text \"/\"\n", sim::kScriptFailed}, // one slash is a text
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RunText(c.text), c.result);
    }
    std::vector<sim::Command> cmds;
    std::string err;
    EXPECT_FALSE(sim::ParseScript("expect-text \"/[unclosed/\"\n", dev.registry, &cmds, &err));
    EXPECT_NE(err.find("bad regular expression"), std::string::npos) << err;
}

// Waits for a text to go, for any change, and for a text drawn over at once.
TEST_F(Script, WaitsForAbsenceChangeAndDrawnTexts) {
    const struct {
        const char *text;
        sim::ScriptResult result;
        const char *says; // in the log, or empty
    } cases[] = {
        {"key T\nwait-text \"BUSY\"\nwait-no-text \"BUSY\"\nexpect-text \"DONE\"\n",
         sim::kScriptPassed, ""},
        {"key A\nwait-no-text \"GOT 65\" 2\n", sim::kScriptFailed,
         "the screen still showed \"GOT 65\" within 2 s"},
        // The screen before the input counts: A's screen stands already, the next key's
        // differs, and the blank screen between the two does not count as a change.
        {"key B\nwait-change\nexpect-text \"GOT 66\"\n", sim::kScriptPassed, ""},
        {"key A\nwait-text \"GOT 65\"\nwait-change 2\n", sim::kScriptFailed,
         "the screen's texts did not change within 2 s"},
        // FLASH is drawn and cleared with no time passing: no screen ever shows it.
        {"key F\nwait-text \"FLASH\" 1\n", sim::kScriptFailed, ""},
        {"key F\nwait-drawn \"FLASH\" 1\nexpect-text \"AFTER\"\n", sim::kScriptPassed, ""},
        {"key F\nexpect-drawn \"FLASH\"\nexpect-drawn /AFT.R/\n", sim::kScriptPassed, ""},
        // Only texts drawn since the last input count.
        {"key F\nkey A\nexpect-drawn \"FLASH\"\n", sim::kScriptFailed,
         "no text drawn since the last input or run held \"FLASH\""},
        {"key A\nwait-drawn \"FLASH\" 1\n", sim::kScriptFailed, "no text drawn held \"FLASH\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::string log;
        EXPECT_EQ(RunText(c.text, &log), c.result) << log;
        EXPECT_NE(log.find(c.says), std::string::npos) << log;
    }
}

// A failed wait lists the screens that stood while it waited, with their times.
TEST_F(Script, FailedWaitListsTheScreensItSaw) {
    std::string log;
    EXPECT_EQ(RunText("key A\nwait-text \"GOT 65\"\nkey T\nwait-text \"NEVER\" 5\n", &log),
              sim::kScriptFailed);
    size_t seen = log.find("screens seen during the wait (3 distinct):");
    ASSERT_NE(seen, std::string::npos) << log;
    size_t got = log.find("GOT 84", seen), busy = log.find("BUSY", seen),
           done = log.find("DONE", seen), visible = log.find("visible texts:", seen);
    EXPECT_TRUE(got < busy && busy < done && done < visible) << log;
    EXPECT_NE(log.find("at 3.0"), std::string::npos) << log; // DONE after the 3 s pause
}

// Key names in any case, with a suggestion; characters the device has no key for are
// refused with what to write instead; rows open through the menus' hotkeys.
TEST_F(Script, KeysByNameCharacterAndRow) {
    const struct {
        const char *line;
        std::vector<uint16_t> codes; // empty: refused
        const char *says;
    } cases[] = {
        {"key enter", {13}, ""},
        {"key Escape", {}, "did you mean ESC?"},
        {"key ESCAPE", {}, "did you mean ESC?"},
        {"key Entr", {}, "did you mean ENTER?"},
        {"key esc", {1}, ""},
        {"key Func", {0xD1}, ""},
        {"key apps", {0xB1}, ""},
        {"key #", {}, "row C"},
        {"key a", {}, "upper case: key A"},
        {"key :", {}, "key 0xB7"},
        {"keys \"AB 9\"", {'A', 'B', ' ', '9'}, ""},
        {"keys Ab", {}, "upper case: key B"},
        {"row 2", {'Z'}, ""},
        {"row 3", {'3'}, ""},
        {"row A", {'A'}, ""},
        {"row e", {'E'}, ""},
        {"row p", {'P'}, ""}, // the last row
        {"row F", {}, "a row character (one of 123456789ABCDEP)"},
        {"row 12", {}, "a row character"},
        // Exact events are unchanged: any character's code.
        {"keyevent press:#", {}, ""},
        {"single key a", {'a'}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<sim::Command> cmds;
        std::string err;
        bool ok = sim::ParseScript(c.line, dev.registry, &cmds, &err);
        bool exact = std::string(c.line).rfind("keyevent", 0) == 0;
        EXPECT_EQ(ok, exact || !c.codes.empty()) << err;
        if (ok) {
            EXPECT_EQ(cmds[0].codes, c.codes);
        }
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
}

// The command table is the one list: every command has a check, and each kind its action.
TEST(CommandTable, EveryEntryIsComplete) {
    for (const sim::CommandEntry &s : sim::CommandTable()) {
        SCOPED_TRACE(s.name);
        EXPECT_NE(s.check, nullptr);
        EXPECT_LE(s.minArgs, s.maxArgs);
        EXPECT_NE(std::string(s.help), "");
        switch (s.kind) {
        case sim::CommandKind::Input:
            EXPECT_NE(s.input, nullptr);
            break;
        case sim::CommandKind::Wait:
            EXPECT_NE(s.wait, nullptr);
            break;
        case sim::CommandKind::Immediate:
            EXPECT_NE(s.immediate, nullptr);
            break;
        case sim::CommandKind::Expect:
            EXPECT_TRUE(s.expect != nullptr || std::string(s.name) == "expect-screen");
            break;
        default:
            break;
        }
        EXPECT_NE(sim::CommandsMarkdown().find(std::string("`") + s.name), std::string::npos);
        if (s.live) {
            EXPECT_NE(sim::LiveHelp().find(std::string("  ") + s.name), std::string::npos);
        }
    }
}

class ScriptFiles : public ::testing::Test {
  protected:
    // A folder per test and process: the tests run at once.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("dgsim-include-" +
         std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
         std::to_string(getpid()));
    void TearDown() override { std::filesystem::remove_all(dir); }
    void SetUp() override {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "parts");
    }
    void Write(const std::string &name, const std::string &text) {
        std::ofstream(dir / name) << text;
    }
    bool Load(const std::string &name, std::vector<sim::Command> *out, std::string *err) {
        return sim::LoadScriptFile((dir / name).string(), out, err);
    }
};

// Includes insert lines found from the including script's folder; messages name the chain.
TEST_F(ScriptFiles, IncludesInsertLinesAndNameTheirChain) {
    Write("main.dgs", "key A\ninclude parts/nav.dgs\nkey B\n");
    Write("parts/nav.dgs", "# open the group\ninclude deeper.dgs\nscreenshot shot.png\n");
    Write("parts/deeper.dgs", "key Z\n");
    std::vector<sim::Command> cmds;
    std::string err;
    ASSERT_TRUE(Load("main.dgs", &cmds, &err)) << err;
    ASSERT_EQ(cmds.size(), 4u);
    EXPECT_EQ(cmds[1].args[0], "Z");
    std::string main = (dir / "main.dgs").string(), nav = (dir / "parts/nav.dgs").string();
    EXPECT_EQ(cmds[1].origin, (dir / "parts/deeper.dgs").string() + ":1 (included from " + nav +
                                  ":2, from " + main + ":2)");
    EXPECT_EQ(cmds[3].origin, main + ":3");
    sim::Device d;
    ASSERT_TRUE(sim::CheckScript(cmds, d.registry, &err)) << err;
    EXPECT_EQ(cmds[2].path, (dir / "parts/shot.png").string()); // from the including file
}

TEST_F(ScriptFiles, CyclesAndMissingFilesAreRefused) {
    const struct {
        const char *main, *part, *says;
    } cases[] = {
        {"include parts/a.dgs\n", "include ../main.dgs\n", "include cycle"},
        {"include main.dgs\n", "", "include cycle"},
        {"key A\ninclude parts/none.dgs\n", "", "does not exist) (included from"},
        {"include parts/a.dgs\n", "key \"open\n", "unterminated"},
        {"include\n", "", "usage: include FILE"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.main);
        Write("main.dgs", c.main);
        Write("parts/a.dgs", c.part);
        std::vector<sim::Command> cmds;
        std::string err;
        EXPECT_FALSE(Load("main.dgs", &cmds, &err));
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
}

} // namespace
