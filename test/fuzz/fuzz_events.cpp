// Input event records as the program walks them: the whole program (main menu, test groups,
// tests) is given raw 124-byte records, any type, count and entries. One run of the program
// lasts across inputs; each input's records are delivered one at a time at input waits.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "run_setup.h"
#include "session.h"

namespace {

sim::Session &Program() {
    static sim::Session *session = [] {
        auto *s = new sim::Session(dgfuzz::SharedDevice());
        sim::StartProgram(*s);
        s->runUntilIdle();
        return s;
    }();
    return *session;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    sim::Session &s = Program();
    sim::Device &d = s.device();
    constexpr size_t kRecord = sizeof(DgEvent);
    for (size_t at = 0; at + kRecord <= size || at == 0; at += kRecord) {
        DgEvent ev{};
        std::memcpy(&ev, data + at, size - at < kRecord ? size - at : kRecord);
        d.input.push(ev);
        sim::Wake w;
        w.deadlineUs = d.clock.uptimeUs() + 5000000; // 5 s of virtual time
        sim::Stop stop = s.resume(w);
        if (stop == sim::Stop::Hung || stop == sim::Stop::Finished) {
            std::fprintf(stderr, "the program %s (last call %s)\n", sim::StopName(stop),
                         s.lastCall());
            std::abort();
        }
        if (stop == sim::Stop::PoweredOff) d.power.buttonPressed = true; // switch it on again
        if (size < kRecord) break;
    }
    dgfuzz::ForgetLogs(d);
    return 0;
}
