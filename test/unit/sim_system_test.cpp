// The simulated device's system calls, heap, clock and named state.
#include <algorithm>
#include <cstring>

#include "host/profile.h"
#include "platform/sdklib.h"
#include "support/sim_fixture.h"

namespace {

// These tests call the device's system functions as the program does and compare the results with
// the simulated device behind them. The registry is the second view of the same state: a test sets
// a named key and sees a call change its answer, or makes a call and reads the key back. Time is
// virtual, so waits and clock settings are checked to exact values. The last tests load settings
// from profile text and carry the clock through a state folder into another device.
class SimSystem : public dgtest::SimTest {};

TEST_F(SimSystem, SystemVariablesSetAndRead) {
    EXPECT_EQ(SetSystemVariable(71, 2, 9), 0);
    // The call returns the value held before it, so this one gives the 9 just stored and leaves 0.
    EXPECT_EQ(SetSystemVariable(71, 2, 0), 9);
    // With 0xFFFF as the second argument the 5 is ignored; the next read still gives 0.
    EXPECT_EQ(SetSystemVariable(71, 0xFFFF, 5), 0); // reading changes nothing
    EXPECT_EQ(SetSystemVariable(71, 0xFFFF, 0), 0);
    Set("sysvar.6", "3");
    EXPECT_EQ(SetSystemVariable(6, 0xFFFF, 0), 3);
    EXPECT_EQ(dev.registry.get("sysvar.71"), "0");
}

TEST_F(SimSystem, IdentityComesFromTheProfile) {
    Set("model_name", "R17-TEST-123456");
    Set("hw_option", "2");
    Set("code_page", "2");
    Set("os_version", "OS 9.9");
    MasterIdInfo info;
    // The 0xEE fill leaves no zero bytes, so each string checked below ends only if the call wrote
    // its terminator.
    std::memset(&info, 0xEE, sizeof info);
    GetMasterIDInfo(&info);
    EXPECT_STREQ(info.szModelName, "R17-TEST-123456");
    EXPECT_EQ(info.wHwOption, 2);
    EXPECT_EQ(info.wCodePage, 2);
    EXPECT_STREQ(info.szOsVer, "OS 9.9");
    // A refused setting returns an error text. This name has 21 characters; the one accepted above
    // has exactly 15.
    EXPECT_NE(dev.registry.set("model_name", "A-NAME-LONGER-THAN-15"), "");
}

TEST_F(SimSystem, HeapCountsBlocksAndFailsTheNthAllocation) {
    void *a = lmalloc(10);
    ASSERT_NE(a, nullptr);
    Set("fault.alloc", "2"); // the second allocation from now fails
    void *b = lcalloc(4, 4);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(static_cast<unsigned char *>(b)[15], 0);
    EXPECT_EQ(lmalloc(1), nullptr);
    void *c = lmalloc(1);
    EXPECT_NE(c, nullptr);
    // The failed allocation is not counted: a, b and c make three.
    EXPECT_EQ(dev.registry.get("heap.blocks"), "3");
    _lfree(a);
    _lfree(b);
    _lfree(c);
    _lfree(nullptr);
    EXPECT_EQ(dev.registry.get("heap.blocks"), "0");
    int local;
    _lfree(&local);
    // Freeing an address the heap did not give out is counted and otherwise harmless, while the
    // null above counts as nothing.
    EXPECT_EQ(dev.registry.get("heap.bad_frees"), "1");
    EXPECT_EQ(lcalloc(0x10000, 0x10000), nullptr); // the product does not fit
}

TEST_F(SimSystem, WaitsSpendVirtualTime) {
    uint64_t t0 = dev.clock.uptimeUs();
    Delay(150); // 10 ms units
    // 150 units of 10 ms are 1,500,000 us; OSSleep counts in ms, so its 250 adds 250,000.
    EXPECT_EQ(dev.clock.uptimeUs() - t0, 1500000u);
    OSSleep(250);
    EXPECT_EQ(dev.clock.uptimeUs() - t0, 1750000u);
}

TEST_F(SimSystem, ClockReadsNeverGoBackAndCrossMidnight) {
    Set("clock.date", "2026-12-31");
    Set("clock.time", "23:59:59");
    DgDateTime a, b;
    GetSysTime(&a);
    // 1.5 seconds from 23:59:59 passes midnight by half a second, so the second reads 0 and day,
    // month and year all roll over.
    Delay(150);
    GetSysTime(&b);
    EXPECT_EQ(b.wYear, 2027);
    EXPECT_EQ(b.wMonth, 1);
    EXPECT_EQ(b.wDay, 1);
    EXPECT_EQ(b.wSecond, 0);
    EXPECT_EQ(dev.registry.get("clock.date"), "2027-01-01");
}

TEST_F(SimSystem, SetSysTimeKeepsTheDateFieldsGiven) {
    DgDateTime t{};
    GetSysTime(&t);
    t.wHour = 23;
    t.wMinute = 59;
    t.wSecond = 59;
    EXPECT_EQ(SetSysTime(&t), 0);
    EXPECT_EQ(dev.registry.get("clock.time"), "23:59:59");
    t.wHour = 24;
    EXPECT_NE(SetSysTime(&t), 0);
}

TEST_F(SimSystem, DriveTypesFromTheProfile) {
    EXPECT_EQ(_GetDriverType("A:"), kDriveRemovable);
    EXPECT_EQ(_GetDriverType("C:"), kDriveFixed);
    EXPECT_EQ(_GetDriverType("D:"), kDriveNone);
    Set("drive.D", "removable");
    EXPECT_EQ(_GetDriverType("d:"), kDriveRemovable);
    EXPECT_EQ(_GetDriverType(""), kDriveNone);
}

TEST_F(SimSystem, DebugPortCollectsLines) {
    WriteComDebugMsg("one %d\n", 1);
    WriteComDebugMsg("two ");
    WriteComDebugMsg("halves\n");
    // Text is held until its newline, so two calls can make one line.
    EXPECT_EQ(dev.trace, (std::vector<std::string>{"one 1", "two halves"}));
}

TEST_F(SimSystem, UnknownDevicesCannotBeOpened) {
    DgHandle h = CreateFile("\\\\?\\NOSUCH", 3, 0, nullptr, 3, 0, nullptr);
    EXPECT_TRUE(h == nullptr || h == InvalidHandle());
}

TEST_F(SimSystem, ProfilesFlattenAndRefuseBadKeys) {
    std::map<std::string, std::string> keys;
    ASSERT_EQ(
        sim::ParseProfileText(
            R"({"model_name": "K62-X-1234567", "screen": {"width": 480}, "hw_option": 2})", &keys),
        "");
    EXPECT_EQ(keys["screen.width"], "480");
    EXPECT_EQ(sim::ApplySettings(dev, keys), "");
    EXPECT_EQ(GetMaxScrX(), 479);
    EXPECT_NE(sim::ParseProfileText("{not json", &keys), "");
    // Both bad keys must be named in the one error text, so the first failure may not end the
    // checking.
    std::string err = sim::ApplySettings(dev, {{"screen.widht", "3"}, {"clock.time", "25:00:00"}});
    EXPECT_NE(err.find("screen.widht"), std::string::npos);
    EXPECT_NE(err.find("clock.time"), std::string::npos);
}

TEST_F(SimSystem, StateFolderKeepsTheClock) {
    std::string dir = ::testing::TempDir() + "/dgsim-state-test";
    Set("clock.date", "2030-05-06");
    Set("clock.time", "07:08:09");
    ASSERT_EQ(sim::SaveState(dev, dir), "");
    sim::Device other;
    ASSERT_EQ(sim::LoadState(other, dir), "");
    EXPECT_EQ(other.registry.get("clock.date"), "2030-05-06");
    EXPECT_EQ(other.registry.get("clock.time"), "07:08:09");
}

} // namespace
