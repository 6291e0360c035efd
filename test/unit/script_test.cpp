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
        {"keyevent Y\n", false},
        {"expect-text \"unterminated\n", false},
        {"set no.such.key 1\n", false},
        {"run -1\n", false},
        {"expect-pixel 1 2 red\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<sim::Command> cmds;
        std::string err;
        EXPECT_EQ(sim::ParseScript(c.text, dev.registry, &cmds, &err), c.ok) << err;
        EXPECT_EQ(err.empty(), c.ok);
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

} // namespace
