// Runs app code on a fresh simulated device: the code runs on the program thread, and
// each step (a script line such as "key N" or "tap 10 30", or a function) is carried out
// at the program's next wait for input.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "device.h"
#include "session.h"

namespace dgtest {

struct Step {
    Step(const char *line) : script(line) {}            // NOLINT: steps read as script lines
    Step(std::string line) : script(std::move(line)) {} // NOLINT
    template <class F, class = std::enable_if_t<std::is_invocable_v<F, sim::Device &>>>
    Step(F f) : action(std::move(f)) {} // NOLINT: a step may be any callable
    std::string script;
    std::function<void(sim::Device &)> action;
};

struct RunResult {
    std::optional<int> value; // what the code returned; empty if it still waited at the end
    sim::Stop stop;           // how the last resume ended
    int stepsUsed = 0;        // steps carried out before the code returned
};

// Carries out one step on the device now (as the controller, at an input wait).
void ApplyStep(sim::Device &d, const Step &s);

// Runs fn with the steps. The code is halted if it still runs after the last step.
RunResult RunApp(sim::Device &d, const std::function<int()> &fn,
                 const std::vector<Step> &steps = {});

class SimTest : public ::testing::Test {
  protected:
    SimTest() : scope_(dev) {}
    sim::Device dev;
    RunResult Run(const std::function<int()> &fn, const std::vector<Step> &steps = {}) {
        return RunApp(dev, fn, steps);
    }
    [[nodiscard]] bool Shows(const std::string &text) const { return dev.lcd.showsText(text); }
    // Calls made since the log was last cleared whose text starts with prefix.
    [[nodiscard]] std::vector<std::string> CallsOf(const std::string &prefix) const;
    void Set(const std::string &key, const std::string &value) {
        ASSERT_EQ(dev.registry.set(key, value), "");
    }

  private:
    sim::DeviceScope scope_;
};

} // namespace dgtest
