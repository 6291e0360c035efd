// Scenario scripts: parsing, delivery of input at the program's input waits, expectations.
#include <sstream>

#include "platform/sdklib.h"
#include "script/runner.h"
#include "script/script.h"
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
        // Times are finite, 0 .. one day.
        {"run 86400\nrun 0\nwait-text \"X\" 0.5\n", true},
        {"run inf\n", false},
        {"run nan\n", false},
        {"run 1e300\n", false},
        {"run 1e12\n", false},
        {"run 86401\n", false},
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

TEST_F(Script, SetWithABadValueIsABadScript) {
    EXPECT_EQ(RunText("set clock.time 99:00:00\n"), sim::kScriptBad);
}

TEST_F(Script, QuitStopsTheProgram) {
    EXPECT_EQ(RunText("quit\nexpect-text \"GOT\"\n"), sim::kScriptFailed);
}

} // namespace
