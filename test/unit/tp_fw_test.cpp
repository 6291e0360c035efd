// Touch-panel firmware refresh: the update decision, the record handed to the driver, the
// refresh against the simulated controller with its faults, and the controller's driver.
#include <filesystem>
#include <fstream>

#include "main/tools.h"
#include "main/tp_fw.h"
#include "main/tp_fw_image.h"
#include "platform/pnl.h"
#include "support/sim_fixture.h"

namespace {

using dgtest::SimTest;

// The tests follow a touch-panel firmware refresh from the decision down to the driver. The
// program reads the controller's sum, compares it with that of its built-in image and, when they
// differ, hands the driver a record with the image's address, length and sum. The simulated
// controller shows what it holds through the key tp.fw, which tests set beforehand and read
// afterwards, and faults stop the refresh at a chosen stage. The later tests skip the program and
// call the driver directly, then save and load the controller's bytes.
class TpFw : public SimTest {};

TEST_F(TpFw, UpdateIsNeededForEverySumButTheImages) {
    const struct {
        uint32_t sum;
        bool update;
    } cases[] = {
        {kDgTpFwSum, false},
        {kDgTpFwSum + 1u, true},
        {kDgTpFwSum - 1u, true},
        {0, true},
        {0xC000, true},                // a blank controller
        {0x10000u + kDgTpFwSum, true}, // the low half alone is not the image's sum
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sum);
        EXPECT_EQ(DgTpFwNeedsUpdate(c.sum), c.update);
    }
}

TEST_F(TpFw, RecordCarriesTheWholeImageItsLengthAndItsSum) {
    DgTpFwRecord r{};
    DgTpFwFillRecord(&r);
    // The record points at the image itself and holds no copy.
    EXPECT_EQ(r.pbImage, DgTpFwImage);
    EXPECT_EQ(r.dwLength, 0x4000u);
    EXPECT_EQ(r.dwSum, kDgTpFwSum);
    // Summing the bytes again ties the constant to the image: a changed image with an old
    // kDgTpFwSum fails here.
    EXPECT_EQ(DgTpFwSumOf(r.pbImage, r.dwLength), r.dwSum);
}

TEST_F(TpFw, UpdateAgainstTheController) {
    const struct {
        const char *name, *firmware, *fault;
        int32_t result;
        const char *after; // tp.fw afterwards
        uint64_t writes;
    } cases[] = {
        {"matching", "match", nullptr, kTpFwUpToDate, "match", 0},
        {"old", "old", nullptr, kTpFwWritten, "match", 1},
        {"blank", "blank", nullptr, kTpFwWritten, "match", 1},
        {"no panel", "old", "fault.pnl_open", kTpFwNoPanel, "old", 0},
        {"sum unread", "old", "fault.pnl_read", kTpFwSumUnread, "old", 0},
        {"write refused", "old", "fault.pnl_write", kTpFwWriteFailed, "old", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own device, so a fault or a write count cannot reach the next one.
        // The scope makes it the device that the program's calls act on.
        sim::Device d;
        sim::DeviceScope scope(d);
        ASSERT_EQ(d.registry.set("tp.fw", c.firmware), "");
        if (c.fault) {
            ASSERT_EQ(d.registry.set(c.fault, "1"), "");
        }
        EXPECT_EQ(DgTpFwUpdate(), c.result);
        EXPECT_EQ(*d.registry.get("tp.fw"), c.after);
        // Only a completed write counts, so the refused one leaves 0, and a matching controller is
        // not written at all.
        EXPECT_EQ(d.panel.writes, c.writes);
        // Every way out, failures included, must close the panel and leave the global handle null.
        EXPECT_EQ(d.drivers.openHandles(), 0u);
        EXPECT_EQ(hTouchPanel, nullptr);
    }
}

TEST_F(TpFw, RefreshScreenSaysWhatHappened) {
    const struct {
        const char *firmware, *fault, *text;
        int32_t result;
    } cases[] = {
        {"old", nullptr, "Touch Panel FW Code is Updated.", 1},
        {"match", nullptr, "Touch Panel FW Code is OK.", 1},
        {"old", "fault.pnl_open", "Touch Panel Not Found.", 0},
        {"old", "fault.pnl_read", "Touch Panel FW Sum Not Read.", 0},
        {"old", "fault.pnl_write", "Touch Panel FW Update Failed.", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        sim::Device d;
        sim::DeviceScope scope(d);
        ASSERT_EQ(d.registry.set("tp.fw", c.firmware), "");
        if (c.fault) {
            ASSERT_EQ(d.registry.set(c.fault, "1"), "");
        }
        // The result is 1 both for a fresh write and for firmware that already matched; each
        // failure gives 0.
        EXPECT_EQ(DgTpFwRefresh(), c.result);
        EXPECT_TRUE(d.lcd.showsText("Touch Panel FW Code Refresh"));
        EXPECT_TRUE(d.lcd.showsText(c.text));
        // The new device's clock starts near zero, so whole seconds of uptime measure how long the
        // screen stayed.
        EXPECT_EQ(d.clock.uptimeUs() / 1000000, 3u) << "the result stays for three seconds";
    }
}

// The driver's side of a write, called as the program calls it (input length 4).
class TpDriver : public SimTest {
  protected:
    int16_t Write(const DgTpFwRecord &r) {
        DgHandle h = CreateFile(kDevPanel, 3, 0, nullptr, 3, 0, nullptr);
        EXPECT_NE(h, InvalidHandle());
        // The input length is 4 whatever the size of the record, so the driver cannot use it as
        // the image's length. The cast is there because the call takes a pointer to non-const
        // data.
        int16_t ok = DeviceIoControl(h, kIoctlPnlWriteFw, const_cast<DgTpFwRecord *>(&r), 4,
                                     nullptr, 0, nullptr, nullptr);
        CloseHandle(h);
        return ok;
    }
};

TEST_F(TpDriver, TakesTheLengthFromTheRecordAndChecksTheSum) {
    std::vector<uint8_t> image(0x4000, 0x11);
    // One byte that differs from the rest shows below that the image arrived in order, from its
    // first byte to its last.
    image[0] = 0x12;
    uint16_t sum = DgTpFwSumOf(image.data(), 0x4000);
    // Each refused record has a single wrong field, so the refusal can be put down to that field.
    const struct {
        const char *name;
        DgTpFwRecord record;
        int16_t ok;
    } cases[] = {
        {"short", {image.data(), 0x3FFF, sum}, 0},
        {"long", {image.data(), 0x4001, sum}, 0},
        {"bad sum", {image.data(), 0x4000, static_cast<uint32_t>(sum + 1)}, 0},
        {"no image", {nullptr, 0x4000, sum}, 0},
        {"whole", {image.data(), 0x4000, sum}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from "old" makes the outcome visible: a refused write leaves "old", and an
        // accepted one gives "other", as these bytes are neither of the known images.
        Set("tp.fw", "old");
        EXPECT_EQ(Write(c.record), c.ok);
        EXPECT_EQ(*dev.registry.get("tp.fw"), c.ok ? "other" : "old");
    }
    // These checks rely on the accepted record being the last case.
    EXPECT_EQ(dev.panel.firmware[0], 0x12);
    EXPECT_EQ(dev.panel.firmware[0x3FFF], 0x11);
    // 0x3FFF bytes of 0x11 and one of 0x12 add up to 0x44001; the sum keeps the low 16 bits,
    // 0x4001.
    EXPECT_EQ(*dev.registry.get("tp.fw_sum"), "0x4001");
}

TEST_F(TpDriver, ReportsTheSumOfWhatItHolds) {
    const struct {
        const char *firmware;
        uint16_t sum;
    } cases[] = {{"match", kDgTpFwSum}, {"blank", 0xC000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.firmware);
        Set("tp.fw", c.firmware);
        DgHandle h = CreateFile(kDevPanel, 3, 0, nullptr, 3, 0, nullptr);
        // The filled upper half shows that the driver writes all four bytes: a 16-bit store would
        // leave 0xDEAD there.
        uint32_t v = 0xDEADBEEF;
        EXPECT_EQ(DeviceIoControl(h, kIoctlPnlGetFwSum, nullptr, 0, &v, 4, nullptr, nullptr), 1);
        EXPECT_EQ(v, c.sum);
        CloseHandle(h);
    }
    Set("tp.fw", "old");
    EXPECT_NE(*dev.registry.get("tp.fw_sum"), "0xBE1E");
    EXPECT_NE(dev.registry.set("tp.fw_sum", "0x1234"), "") << "read-only";
    // "other" only describes foreign bytes; it names no image that could be loaded, so setting it
    // is refused.
    EXPECT_NE(dev.registry.set("tp.fw", "other"), "");
}

TEST_F(TpDriver, FirmwareIsKeptInTheStateFolder) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(::testing::TempDir()) / "tp_fw_state";
    // A folder left by an earlier run would let the test pass on old files.
    fs::remove_all(dir);
    fs::create_directories(dir);
    Set("tp.fw", "old");
    ASSERT_EQ(dev.panel.save(dir.string()), "");
    EXPECT_EQ(fs::file_size(dir / "tp_fw.bin"), 0x4000u);
    sim::TpController later;
    // A new controller starts as "match", so the "old" read after loading can only come from the
    // file.
    EXPECT_EQ(later.kind(), "match");
    ASSERT_EQ(later.load(dir.string()), "");
    EXPECT_EQ(later.kind(), "old");
    std::ofstream(dir / "tp_fw.bin", std::ios::binary | std::ios::trunc) << "short";
    EXPECT_NE(later.load(dir.string()), "") << "a file of the wrong size is refused";
    fs::remove_all(dir);
}

} // namespace
