// Test support: app code on a fresh simulated device.
#include "support/sim_fixture.h"

#include "script/runner.h"
#include "script/script.h"

namespace dgtest {

// A failed ASSERT returns from this function only. RunApp still counts the step and resumes the
// program, so later steps run after the failure is recorded.
void ApplyStep(sim::Device &d, const Step &s) {
    if (s.action) {
        s.action(d);
        return;
    }
    std::vector<std::string> words;
    std::string err;
    ASSERT_TRUE(sim::SplitWords(s.script, &words, &err)) << err;
    ASSERT_FALSE(words.empty());
    sim::Command c;
    c.name = words[0];
    c.args.assign(words.begin() + 1, words.end());
    c.text = s.script;
    ASSERT_EQ(sim::CheckCommand(c, d.registry), "") << s.script;
    // Input is queued for the program to read when it resumes; other commands change the device
    // before this call returns.
    if (sim::IsInputCommand(c.name)) {
        sim::PushInput(d, c);
    } else {
        ASSERT_EQ(sim::ApplyImmediate(d, c), "") << s.script;
    }
}

RunResult RunApp(sim::Device &d, const std::function<int()> &fn, const std::vector<Step> &steps) {
    // Declared before the session so that it outlives it: the program thread writes r.value
    // through a reference.
    RunResult r;
    sim::Session session(d);
    session.hangLimit = std::chrono::milliseconds(20000);
    session.start([&] { r.value = fn(); });
    // Brings the code to its first wait, so the first step meets a program ready for input.
    r.stop = session.runUntilIdle();
    for (const Step &s : steps) {
        if (r.stop == sim::Stop::Finished || r.stop == sim::Stop::Hung) break;
        ApplyStep(d, s);
        ++r.stepsUsed;
        r.stop = session.runUntilIdle();
    }
    if (r.stop == sim::Stop::Hung) {
        ADD_FAILURE() << "the code hung (last call " << session.lastCall() << ")";
        // Returning would destroy the session and leave the device to a thread that is still
        // running, so the whole test process ends here.
        std::abort();
    }
    return r;
}

std::vector<std::string> SimTest::CallsOf(const std::string &prefix) const {
    std::vector<std::string> out;
    for (const std::string &c : dev.calls)
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

} // namespace dgtest
