// Speed of the temperature cycling run over a 24-hour schedule (one loop: 8:00 on, 4:00 off,
// 8:00 on, 2:00 off, 2:00 on) on the simulated device, with the program on its own thread
// as dgsim runs it: the power-on steps poll the queue and the clock for every second. The
// program runs on a thread of its own, so the time is wall time.
#include <benchmark/benchmark.h>

#include "device.h"
#include "runs/chamber.h"
#include "session.h"

namespace {

void BM_Temperature24Hours(benchmark::State &state) {
    for (auto _ : state) {
        sim::Device dev;
        sim::Session session(dev);
        int result = -1;
        session.start([&] {
            DgChamberPlanReset();
            const DgTime steps[kChamberSteps] = {
                {8, 0, 0}, {4, 0, 0}, {8, 0, 0}, {2, 0, 0}, {2, 0, 0}};
            for (int i = 0; i < kChamberSteps; ++i)
                DgChamberPlan.aStep[i] = steps[i];
            result = DgTemperatureRun();
        });
        sim::Stop stop = session.runFor(25 * 3600.0);
        if (stop != sim::Stop::Finished || result != 1 || dev.power.cycles != 2) {
            state.SkipWithError("the run did not end as planned");
            return;
        }
        state.counters["virtual_s"] = static_cast<double>(dev.clock.uptimeUs()) / 1e6;
    }
}

BENCHMARK(BM_Temperature24Hours)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
