// Device reset: which way each model takes, and what a restart keeps and clears.
#include "core/program_memory.h"
#include "main/main_menu.h"
#include "main/reset.h"
#include "main/tools.h"
#include "main/tp_fw.h"
#include "platform/system_reset.h"
#include "shell/input.h"
#include "support/sim_fixture.h"
#include "tests/led.h"

namespace {

using dgtest::SimTest;

class Reset : public SimTest {};

TEST_F(Reset, TheDriverFirstThenTheRegisterOnK62Only) {
    const struct {
        const char *model;
        bool archOpens;
        uint64_t resets;
        bool registerWritten;
    } cases[] = {
        {"SIM-K51-0000000", true, 1, false},
        {"DG-K62-V100-001", true, 1, false}, // the driver wins where it opens
        {"DG-K62-V100-001", false, 1, true},
        {"K62-0000000", false, 1, true}, // the short name "K62-" still holds the code
        {"DG-K63-V100-001", false, 0, false},
        {"SIM-K51-0000000", false, 0, false},
        {"XK6-2000000000", false, 0, false}, // "K6" and "2" apart are no K62
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.model) + (c.archOpens ? " with" : " without") + " driver");
        sim::Device d;
        sim::DeviceScope scope(d);
        ASSERT_EQ(d.registry.set("model_name", c.model), "");
        ASSERT_EQ(d.registry.set("fault.arch_open", c.archOpens ? "0" : "1"), "");
        d.logCalls = true;
        EXPECT_EQ(DgReset(), 1); // a direct call: the reset is counted and returns
        EXPECT_EQ(d.reset.resets, c.resets);
        bool written = false;
        for (const std::string &call : d.calls)
            if (call == "DgRegWrite32(0x4C000044,0x533C2443)") written = true;
        EXPECT_EQ(written, c.registerWritten);
        EXPECT_EQ(d.drivers.openHandles(), 0u);
        ASSERT_GE(d.calls.size(), 3u);
        EXPECT_EQ(d.calls[0], "ClearScreen(0)");
        EXPECT_EQ(d.calls[1], "Delay(50)");
        EXPECT_EQ(d.calls[2], "CreateFile(\"\\\\?\\ARCH\",2147483648,1,3,128)");
    }
}

TEST_F(Reset, OtherStoresToTheRegisterDoNothing) {
    DgRegWrite32(kRegSoftReset, 0x12345678);
    DgRegWrite32(kRegSoftReset + 4, kSoftResetMagic);
    EXPECT_EQ(*dev.registry.get("power.resets"), "0");
}

TEST_F(Reset, EveryGlobalOfTheProgramIsInTheRestoredRange) {
    const struct {
        const char *name;
        const void *p;
        size_t size;
    } globals[] = {
        {"DgRunMode", &DgRunMode, sizeof DgRunMode},
        {"hTouchPanel", &hTouchPanel, sizeof hTouchPanel},
        {"hIndicator", &hIndicator, sizeof hIndicator},
    };
    for (const auto &g : globals) {
        SCOPED_TRACE(g.name);
        EXPECT_TRUE(sim::InProgramMemory(g.p, g.size));
    }
    int local = 0;
    EXPECT_FALSE(sim::InProgramMemory(&local, sizeof local));
    EXPECT_FALSE(sim::InProgramMemory(&dev, sizeof dev)) << "the simulator's data is not reset";
    EXPECT_GT(sim::ProgramMemorySize(), 0u);
}

// Through the main menu on the program thread: the program starts again from the top with
// its globals as at start, on a device that kept its clock and factory block.
TEST_F(Reset, RestartsTheProgramWithItsGlobalsAfreshOnTheSameDevice) {
    Set("tad.serial", "SN7");
    Set("clock.date", "2030-02-03");
    uint64_t uptimeBefore = 0;
    int starts = 0;
    auto r = Run(
        [&] {
            ++starts;
            return DgMain(0, 0, 0);
        },
        {[&](sim::Device &d) {
             // What a running program would hold: a handle, a heap block, a run mode.
             hIndicator = reinterpret_cast<DgHandle>(0x1234);
             DgRunMode = kRunUnattended;
             (void)d.heap.alloc(64, false);
             (void)d.drivers.open("\\\\?\\BACK");
             uptimeBefore = d.clock.uptimeUs();
         },
         "key S"});
    EXPECT_FALSE(r.value.has_value()) << "the restarted program waits in its main menu";
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(dev.reset.resets, 1u);
    EXPECT_EQ(hIndicator, nullptr);
    EXPECT_EQ(DgRunMode, 0u);
    EXPECT_EQ(dev.heap.liveBlocks(), 0u);
    EXPECT_EQ(dev.drivers.openHandles(), 0u);
    EXPECT_GT(dev.clock.uptimeUs(), uptimeBefore) << "the clock runs on";
    EXPECT_EQ(*dev.registry.get("clock.date"), "2030-02-03");
    EXPECT_EQ(*dev.registry.get("tad.serial"), "SN7");
    EXPECT_TRUE(Shows("SIM-K51- DIAGNOSTIC"));
}

} // namespace
