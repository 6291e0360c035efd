// Speed of the simulator in long runs: a day at the main menu, and a busy poll (the full
// keyboard test waiting 6 s for a key that never comes) while the controller waits for a
// text, as a script's wait-text does. The counter is virtual seconds per wall second.
// The program runs on a thread of its own, so the times are wall times.
#include <benchmark/benchmark.h>

#include <chrono>

#include "device.h"
#include "main/main_menu.h"
#include "session.h"
#include "tests/keyboard.h"

namespace {

double WallSeconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_MainMenuDay(benchmark::State &state) {
    double virtualS = 0, wallS = 0;
    for (auto _ : state) {
        sim::Device dev;
        sim::Session session(dev);
        session.start([] { DgEntry(0, nullptr); });
        session.runUntilIdle(); // the main menu stands
        auto t0 = std::chrono::steady_clock::now();
        uint64_t before = dev.clock.uptimeUs();
        if (session.runFor(86400.0) != sim::Stop::Deadline) {
            state.SkipWithError("the main menu did not wait out the day");
            return;
        }
        wallS += WallSeconds(t0);
        virtualS += static_cast<double>(dev.clock.uptimeUs() - before) / 1e6;
    }
    state.counters["virtual_s_per_wall_s"] = virtualS / wallS;
}

void BM_KeyboardTimeoutWhileWaitingForText(benchmark::State &state) {
    double virtualS = 0, wallS = 0;
    for (auto _ : state) {
        sim::Device dev;
        sim::Session session(dev);
        int32_t result = -1;
        session.start([&] { result = DgKeyboardTest(); });
        auto t0 = std::chrono::steady_clock::now();
        session.runUntil([&] { return dev.lcd.showsText("NEVER ON THIS SCREEN"); }, 60.0);
        wallS += WallSeconds(t0);
        virtualS += static_cast<double>(dev.clock.uptimeUs()) / 1e6;
        if (!session.finished() || result != 0) {
            state.SkipWithError("the keyboard test did not time out");
            return;
        }
    }
    state.counters["virtual_s_per_wall_s"] = virtualS / wallS;
}

BENCHMARK(BM_MainMenuDay)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyboardTimeoutWhileWaitingForText)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
