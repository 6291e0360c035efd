// RAM write/verify sweep against the simulated RAM and processor: data-line faults at the
// window's and the exclusion windows' bounds, memory and interrupt state after both
// outcomes, and the screens of the full test, the pattern pair and the SRAM rows.
#include <algorithm>
#include <cstdio>

#include "platform/sdklib.h"
#include "support/host_only.h"
#include "support/sim_fixture.h"
#include "tests/ram.h"

namespace {

using dgtest::SimTest;

// Faults placed by address lie below cpu.code_base, clear of both exclusion windows.
class RamSweep : public SimTest {
  protected:
    // Every sweep of a test starts from this one frame, so its exclusion windows stay put.
    __attribute__((noinline)) int Sweep(int pattern) { return DgRamWriteVerify(pattern); }

    void Stuck(const std::string &spec) { Set("fault.ram_stuck", spec); }
    // One bad halfword at p that reads 0xBEEF whatever is written.
    void BadWord(uint32_t p) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "0x%X-0x%X:0xFFFF=0xBEEF", p, p + 2);
        Stuck(buf);
    }
    std::vector<uint16_t> Memory() { return dev.ram.snapshot(sim::Ram::kBase, sim::Ram::kSize); }
};

TEST_F(RamSweep, PassRestoresMemoryAndInterruptsBeforeThePause) {
    std::vector<uint16_t> before = Memory();
    dev.logCalls = true;
    EXPECT_EQ(Sweep(0x55), 1);
    EXPECT_EQ(Memory(), before);
    // Nothing runs between masking and unmasking; the pause comes after the unmasking.
    ASSERT_GE(dev.calls.size(), 3u);
    auto at = std::find(dev.calls.begin(), dev.calls.end(), "DgIrqDisable");
    ASSERT_NE(at, dev.calls.end());
    ASSERT_LT(at + 2, dev.calls.end());
    EXPECT_EQ(at[1].rfind("DgIrqRestore(", 0), 0u) << at[1];
    EXPECT_EQ(at[2], "Delay(200)");
    EXPECT_TRUE(dev.cpu.maskedCalls.empty());
    EXPECT_EQ(dev.cpu.status, sim::Cpu::kSupervisorMode);
    EXPECT_EQ(dev.cpu.disables, 1u);
    EXPECT_EQ(dev.cpu.restores, 1u);
}

TEST_F(RamSweep, FailureRestoresMemoryAndInterruptsAndRecordsTheAddress) {
    std::vector<uint16_t> before = Memory();
    BadWord(0x30040000);
    std::vector<uint16_t> faulty = Memory(); // the bad word already reads 0xBEEF
    dev.logCalls = true;
    EXPECT_EQ(Sweep(0x00), 0);
    EXPECT_EQ(DgRamErrorAddress(), 0x30040000u);
    EXPECT_EQ(Memory(), faulty);
    EXPECT_EQ(dev.ram.read16(0x30040000), 0xBEEF);
    EXPECT_EQ(dev.ram.read16(0x30040002), before[(0x30040002 - sim::Ram::kBase) / 2]);
    EXPECT_TRUE(dev.cpu.maskedCalls.empty());
    EXPECT_FALSE(dev.cpu.masked());
    EXPECT_EQ(dev.cpu.restores, 1u);
    EXPECT_TRUE(CallsOf("Delay").empty()); // the failing path returns at once
}

TEST_F(RamSweep, PatternIsTheLowByteWithAZeroHighByte) {
    const struct {
        const char *lane;
        int pattern;
        int expect;
    } cases[] = {
        {"0xFF00=0xFF00", 0x00, 0},  {"0xFF00=0xFF00", 0x55, 0},
        {"0xFF00=0xFF00", 0xAA, 0},  {"0xFF00=0xFF00", 0xFF, 0},
        {"0xFF00=0x0000", 0x00, 1},  {"0xFF00=0x0000", 0x55, 1},
        {"0xFF00=0x0000", 0xAA, 1},  {"0xFF00=0x0000", 0xFF, 1},
        {"0xFF00=0x0000", 0x1FF, 1}, // only the low byte of the argument counts
        {"0x0080=0x0000", 0x55, 1},  {"0x0080=0x0000", 0xAA, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.lane) + " pattern " + std::to_string(c.pattern));
        Stuck(std::string("0x30000400-0x30400000:") + c.lane);
        EXPECT_EQ(Sweep(c.pattern), c.expect);
        if (c.expect == 0) {
            EXPECT_EQ(DgRamErrorAddress(), kRamTestStart);
        }
    }
}

TEST_F(RamSweep, NeverTouchesMemoryOutsideTheWindow) {
    // Bad words just outside would fail the sweep if they were tested.
    Stuck("0x30000000-0x30000400:0xFFFF=0xBEEF;0x30400000-0x30800000:0xFFFF=0xBEEF");
    std::vector<uint16_t> before = Memory();
    EXPECT_EQ(Sweep(0x55), 1);
    EXPECT_EQ(Memory(), before);
    BadWord(kRamTestStart);
    EXPECT_EQ(Sweep(0x55), 0);
    EXPECT_EQ(DgRamErrorAddress(), kRamTestStart);
    BadWord(kRamTestEnd - 2);
    EXPECT_EQ(Sweep(0x55), 0);
    EXPECT_EQ(DgRamErrorAddress(), kRamTestEnd - 2);
}

TEST_F(RamSweep, ExclusionWindowsSkipFromTheLowerBoundUpToTheUpperBound) {
    DG_HOST_ONLY("code addresses");
    ASSERT_EQ(Sweep(0x55), 1); // learns where this frame and the code lie
    uint32_t local = dev.cpu.lastStackPhys, entry = dev.cpu.lastCodePhys;
    ASSERT_NE(local, 0u);
    ASSERT_NE(entry, 0u);
    auto even = [](uint32_t a) { return (a + 1) & ~1u; }; // first halfword at or above a
    const struct {
        const char *what;
        uint32_t lo, hi;
    } windows[] = {
        {"stack", local - kRamStackBelow, local - kRamStackBelow + kRamStackSpan},
        {"code", entry - kRamCodeSide, entry + kRamCodeSide},
    };
    for (const auto &w : windows) {
        // Both windows lie inside the swept RAM, so their bounds are really exercised.
        ASSERT_GT(w.lo, kRamTestStart + 2) << w.what;
        ASSERT_LT(w.hi, kRamTestEnd - 2) << w.what;
        const struct {
            const char *where;
            uint32_t p;
            int expect;
        } cases[] = {
            {"just below", even(w.lo) - 2, 0},
            {"at the lower bound", even(w.lo), 1},
            {"just below the upper bound", even(w.hi) - 2, 1},
            {"at the upper bound", even(w.hi), 0},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(w.what) + " window, bad word " + c.where);
            BadWord(c.p);
            EXPECT_EQ(Sweep(0x55), c.expect);
            if (c.expect == 0) {
                EXPECT_EQ(DgRamErrorAddress(), c.p);
            }
            EXPECT_EQ(dev.cpu.lastStackPhys, local);
        }
    }
}

// The sweep treats stretches between window and fault bounds alike; a fault range that
// crosses such a bound must still be met at its first swept halfword.
TEST_F(RamSweep, FaultRangesAcrossExclusionBoundsAreMetAtTheirFirstSweptHalfword) {
    ASSERT_EQ(Sweep(0x55), 1);
    uint32_t lo = (dev.cpu.lastStackPhys - kRamStackBelow + 1) & ~1u;
    uint32_t hi = (dev.cpu.lastStackPhys - kRamStackBelow + kRamStackSpan + 1) & ~1u;
    const struct {
        const char *what;
        uint32_t from, to;
        const char *bits; // mask=value
        int expect;
        uint32_t at;
    } cases[] = {
        {"into the window from below", lo - 4, lo + 4, "0xFFFF=0xBEEF", 0, lo - 4},
        {"out of the window upwards", hi - 4, hi + 4, "0xFFFF=0xBEEF", 0, hi},
        {"wholly inside the window", lo + 2, hi - 2, "0xFFFF=0xBEEF", 1, 0},
        {"odd bounds round up to halfwords", 0x30010001, 0x30010005, "0xFFFF=0xBEEF", 0,
         0x30010002},
        {"high byte stuck at 0: the pattern still reads back", 0x30010000, 0x30020000,
         "0xFF00=0x0000", 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        char spec[64];
        std::snprintf(spec, sizeof spec, "0x%X-0x%X:%s", c.from, c.to, c.bits);
        Stuck(spec);
        auto before = Memory();
        EXPECT_EQ(Sweep(0x55), c.expect);
        if (c.expect == 0) {
            EXPECT_EQ(DgRamErrorAddress(), c.at);
        }
        EXPECT_EQ(Memory(), before);
    }
}

TEST_F(RamSweep, PassingSweepKeepsTheLastFailingAddress) {
    BadWord(0x3001A2C4);
    EXPECT_EQ(Sweep(0xAA), 0);
    Stuck("none");
    EXPECT_EQ(Sweep(0xAA), 1);
    EXPECT_EQ(DgRamErrorAddress(), 0x3001A2C4u);
}

TEST_F(RamSweep, RestoreWritesBackOnlyModeAndMasks) {
    dev.cpu.status = 0xF0000000u | kCpuIrqMask | 0x1F; // flags set, IRQ masked, system mode
    EXPECT_EQ(Sweep(0x55), 1);
    EXPECT_EQ(dev.cpu.status, 0xF0000000u | kCpuIrqMask | 0x1F);
}

class RamScreens : public SimTest {
  protected:
    void Stuck(const std::string &spec) { Set("fault.ram_stuck", spec); }
};

TEST_F(RamScreens, FullTestRunsAllFourPatterns) {
    dev.logCalls = true;
    EXPECT_EQ(DgRamFullTest(), 1);
    EXPECT_EQ(CallsOf("DgIrqDisable").size(), 4u);
    std::vector<std::string> lines = CallsOf("PrintfXY");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "PrintfXY(8,20,\"WRITING 0x0 AND VERIFING...\")"); // no leading zero
    EXPECT_EQ(lines[3], "PrintfXY(8,20,\"WRITING 0xFF AND VERIFING...\")");
    EXPECT_TRUE(Shows("0xFF"));
    EXPECT_TRUE(Shows("-= WRITE & VERIFY RAM =-"));
    EXPECT_FALSE(Shows("VERTIFY FAILURE"));
}

TEST_F(RamScreens, FullTestStopsAtTheFirstFailingPattern) {
    Stuck("0x30060000-0x30060002:0x00FF=0x0000"); // 0x00 reads back, 0x55 does not
    dev.logCalls = true;
    EXPECT_EQ(DgRamFullTest(), 0);
    EXPECT_EQ(CallsOf("DgIrqDisable").size(), 2u); // 0xAA and 0xFF not run
    EXPECT_TRUE(Shows("0x55"));
    EXPECT_TRUE(Shows("-= VERTIFY FAILURE !!!=-"));
    EXPECT_FALSE(Shows("3006000")); // the address is not shown
    EXPECT_EQ(CallsOf("Delay(300)").size(), 1u);
}

TEST_F(RamScreens, PatternPairShowsTheFailingAddress) {
    const struct {
        const char *fault;
        int expect;
        size_t sweeps;
    } cases[] = {
        {"none", 1, 2},
        {"0x3001A2C4-0x3001A2C6:0x00FF=0x00AA", 0, 1}, // 0x55 fails: 0xAA not run
        {"0x3001A2C4-0x3001A2C6:0x00FF=0x0055", 0, 2}, // 0x55 passes, 0xAA fails
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        Stuck(c.fault);
        dev.calls.clear();
        dev.logCalls = true;
        ClearScreen(0);
        EXPECT_EQ(DgRamPatternPair(), c.expect);
        EXPECT_EQ(CallsOf("DgIrqDisable").size(), c.sweeps);
        EXPECT_EQ(Shows("Error Address: 3001A2C4H"), c.expect == 0);
    }
}

TEST_F(RamScreens, SramRowsShowTheirFixedLine) {
    const struct {
        int32_t (*row)();
        const char *line;
        const char *fault; // fails this row's pattern only
    } cases[] = {
        {DgSramRow00, "WRITING 0x00 AND VERIFING...", "0x30000800-0x30000802:0x00FF=0x00FF"},
        {DgSramRow55, "WRITING 0x55 AND VERIFING...", "0x30000800-0x30000802:0x0055=0x0000"},
        {DgSramRowAA, "WRITING 0xAA AND VERIFING...", "0x30000800-0x30000802:0x00AA=0x0000"},
        {DgSramRowFF, "WRITING 0xFF AND VERIFING...", "0x30000800-0x30000802:0x0001=0x0000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        Stuck("none");
        EXPECT_EQ(c.row(), 1);
        EXPECT_TRUE(Shows(c.line));
        Stuck(c.fault);
        EXPECT_EQ(c.row(), 0);
        EXPECT_EQ(DgRamErrorAddress(), 0x30000800u);
    }
}

} // namespace
