// Card state, mount and FTL select loops, the format of a drive and its screen, and the SD
// card tests against the simulated FTL and cards.
#include <cstring>
#include <string>
#include <vector>

#include "platform/disk.h"
#include "platform/ftl.h"
#include "platform/sdklib.h"
#include "production/disks.h"
#include "support/sim_fixture.h"
#include "tests/sd_card.h"

namespace {

using dgtest::SimTest;

// Drives the card, format and SD card routines on a simulated device and checks their return
// values, the text they leave on the screen and the calls they make. A test sets device state or a
// fault with Set, may start a fresh call log with Log, calls a Dg routine and reads the device
// back. Drive number 0 is C:, 1 is card A and 2 is card B. Several tests also check that
// ftlDevice, the drive the FTL serves, ends where it stood before the call, on failing paths too.
// Cases that need a clean clock or fault set build their own device.
class CardServices : public SimTest {
  protected:
    double Seconds() const { return static_cast<double>(dev.clock.uptimeUs()) / 1e6; }
    // Earlier calls are dropped before logging is turned on, so a later CallsOf(...).empty()
    // speaks only for what follows.
    void Log() {
        dev.calls.clear();
        dev.logCalls = true;
    }
};

// A masked card counts as existing, yet DgInitDisk refuses it with the same -1 as an empty slot;
// only DgCardMasked tells the two apart.
TEST_F(CardServices, StateOfASlotFollowsFtlCheckExist) {
    const struct {
        const char *state;
        int exists, masked;
        int16_t init; // DgInitDisk
    } cases[] = {
        {"none", 0, 0, -1},
        {"masked", 1, 1, -1},
        {"present", 1, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        Set("card.A", c.state);
        EXPECT_EQ(DgCardExists(1), c.exists);
        EXPECT_EQ(DgCardMasked(1), c.masked);
        EXPECT_EQ(DgInitDisk(1), c.init);
    }
}

TEST_F(CardServices, InitDiskAsksTheSlotFirstAndNeverForC) {
    Set("card.A", "none");
    Log();
    EXPECT_EQ(DgInitDisk(1), -1);
    EXPECT_TRUE(CallsOf("InitSmartMediaInfo").empty());
    // A second Log drops the calls made for card A, so the missing FTL_CheckExist is proved for C:
    // alone.
    Log();
    EXPECT_EQ(DgInitDisk(0), 0);
    EXPECT_TRUE(CallsOf("FTL_CheckExist").empty());
    Set("disk.C.formatted", "0");
    int16_t r = DgInitDisk(0);
    EXPECT_NE(r, 0);
    EXPECT_NE(r, -1); // not formatted is told apart from no card
}

TEST_F(CardServices, ProtectedSwitchesBackOnEveryPath) {
    dev.disks.ftlDevice = 0;
    Set("card.B.wp", "1");
    Log();
    // The log must hold exactly two switches in this order: to the card, then back to drive 0,
    // which was being served before.
    EXPECT_EQ(DgCardProtected(2), 1);
    EXPECT_EQ(CallsOf("FTL_ChangeDriver"),
              (std::vector<std::string>{"FTL_ChangeDriver(2)", "FTL_ChangeDriver(0)"}));
    Set("card.B.wp", "0");
    EXPECT_EQ(DgCardProtected(2), 0);
    EXPECT_EQ(dev.disks.ftlDevice, 0);
}

// The FTL that cannot reach the card would answer FTL_CheckWP for C:, which is never
// protected; the card must not pass as writable on that word.
TEST_F(CardServices, ProtectedWhenTheSwitchToTheCardFails) {
    Set("fault.ftl_switch", "1");
    Log();
    EXPECT_EQ(DgCardProtected(2), 1);
    // The switch back is expected even though the switch to the card failed.
    EXPECT_EQ(CallsOf("FTL_ChangeDriver"),
              (std::vector<std::string>{"FTL_ChangeDriver(2)", "FTL_ChangeDriver(0)"}));
    EXPECT_TRUE(CallsOf("FTL_CheckWP").empty());
}

TEST_F(CardServices, MountMakesTheCardTheCurrentDisk) {
    EXPECT_EQ(DgMountDisk(2), 1);
    EXPECT_EQ(_getdisk(), 2);
    // The time limit matters only on failure: a working card must mount without waiting it out.
    EXPECT_LT(Seconds(), 0.1);
}

TEST_F(CardServices, MountAndSelectGiveUpAfterTheirTimeOuts) {
    const struct {
        const char *fault;
        int (*call)(int16_t);
        double seconds;
    } cases[] = {
        {"fault.card_mount", DgMountDisk, 4},
        {"fault.ftl_switch", DgSelectDriver, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        // A new device per case starts the clock at zero and keeps one case's fault out of the
        // next, so the uptime read below is the length of this call alone.
        sim::Device d;
        sim::DeviceScope scope(d);
        ASSERT_EQ(d.registry.set(c.fault, "1"), "");
        EXPECT_EQ(c.call(2), 0);
        double s = static_cast<double>(d.clock.uptimeUs()) / 1e6;
        // With a 4 s limit the call may end between 3 and 4.1 s, since it can begin just before a
        // second ticks over.
        EXPECT_GE(s, c.seconds - 1); // the timer counts whole seconds of the clock
        EXPECT_LE(s, c.seconds + 0.1);
        EXPECT_EQ(d.disks.currentDisk, 0);
    }
}

// Both edges of type 6 are inclusive: 0x400000 (4 MB) and 0x4000000 (64 MB) give 6, one byte less
// than the first gives 1 and one byte more than the second gives 11. The 0x100000000 case has its
// low 32 bits zero, so a size cut to 32 bits would come out as 1 instead of 11.
TEST(FormatType, FollowsTheDiskSize) {
    const struct {
        uint64_t bytes;
        int16_t type;
    } cases[] = {
        {0x3FFFFF, 1}, {0x400000, 6}, {0x4000000, 6}, {0x4000001, 11}, {0x100000000ull, 11}, {0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(DgFormatTypeForSize(c.bytes), c.type);
    }
}

class Format : public CardServices {};

TEST_F(Format, CardsAreFormattedWithoutTheFlashDevice) {
    dev.disks.ftlDevice = 1; // switched back to whatever the FTL served
    Set("card.A", "present");
    ASSERT_EQ(dev.disks.writeFile(2, "\\OLD.TXT", {1}), "");
    EXPECT_EQ(DgFormatDisk(2), 0);
    // A card takes the path that does not open the FTL device; the vanished OLD.TXT below proves
    // that the format still took place.
    EXPECT_EQ(dev.drivers.opens(kDevFtl), 0u);
    EXPECT_EQ(*dev.registry.get("disk.B.fat"), "11");
    EXPECT_FALSE(dev.disks.readFile(2, "\\OLD.TXT"));
    EXPECT_EQ(dev.disks.ftlDevice, 1);
}

// Failing to open the FTL device is reported on the screen but does not end the format: the result
// is still 0, and 0x400000 bytes get type 6.
TEST_F(Format, FlashDiskThatCannotOpenTheFtlDeviceIsStillFormatted) {
    Set("fault.ftl_open", "1");
    Set("disk.C.size", "0x400000");
    EXPECT_EQ(DgFormatDisk(0), 0);
    EXPECT_TRUE(Shows("CreateFile FAILURE."));
    EXPECT_EQ(*dev.registry.get("disk.C.fat"), "6");
}

// Unlike a failed open, a failed low format is fatal. The early return must still close the handle
// and put the FTL back on drive 2.
TEST_F(Format, FailedLowFormatStopsBeforeTheFormatAndSwitchesBack) {
    Set("fault.low_format", "1");
    dev.disks.ftlDevice = 2;
    Log();
    EXPECT_EQ(DgFormatDisk(0), -1);
    EXPECT_TRUE(Shows("Low Format FAILURE1."));
    EXPECT_TRUE(CallsOf("FormatSmartMedia").empty());
    EXPECT_EQ(dev.disks.ftlDevice, 2);
    EXPECT_EQ(dev.drivers.openHandles(), 0u);
}

TEST_F(Format, LowBatteryRefusesBeforeAnyFtlCall) {
    Set("battery.volts", "3.0");
    Log();
    EXPECT_EQ(DgFormatDiskScreen(0, 6), 0);
    // The bare prefix stands for every logged FTL call, so even a harmless drive switch before the
    // battery check would fail here.
    EXPECT_TRUE(CallsOf("FTL_").empty());
    EXPECT_TRUE(CallsOf("FormatSmartMedia").empty());
    EXPECT_TRUE(Shows("BATTERY LOW TO FORMAT!"));
    EXPECT_FALSE(Shows("FORMAT DISK"));
}

TEST_F(Format, ScreenReportsTheFormat) {
    // The screen routine returns 1 for success and 0 for failure, while DgFormatDisk returns 0 for
    // success and -1 for a failed low format.
    EXPECT_EQ(DgFormatDiskScreen(0, 6), 1);
    EXPECT_TRUE(Shows("FORMAT DISK C..."));
    EXPECT_TRUE(Shows("DISK FORMATTING COMPLETED."));
    Set("fault.format", "1");
    EXPECT_EQ(DgFormatDiskScreen(0, 6), 0);
    EXPECT_TRUE(Shows("DISK FORMATTING FAILURE."));
}

class SdCard : public CardServices {
  protected:
    // Matches a whole text item, trailing spaces included, and returns the first one found, or
    // null if there is none.
    const sim::TextItem *At(const std::string &text) const {
        for (const auto &t : dev.lcd.texts())
            if (t.text == text) return &t;
        return nullptr;
    }
    // The ASSERT leaves only this helper when the text is missing, which protects the reads of t;
    // the calling test goes on with its next check.
    void ExpectAt(const std::string &text, int x, int y) const {
        const sim::TextItem *t = At(text);
        ASSERT_NE(t, nullptr) << text << " is not on the screen:\n" << dev.lcd.describe();
        EXPECT_EQ(t->x0, x) << text;
        EXPECT_EQ(t->y0, y) << text;
    }
};

// The test file is left behind on purpose as far as callers can tell: 512 bytes of 0x55, closed,
// with the card as the current disk.
TEST_F(SdCard, ReadWriteTestLeavesThePatternOnTheCard) {
    EXPECT_EQ(DgSdRwTest(2), 1);
    auto data = dev.disks.readFile(2, "\\DIAG_SD.TST");
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, std::vector<uint8_t>(512, 0x55));
    EXPECT_EQ(_getdisk(), 2);
    EXPECT_EQ(dev.disks.openFiles(), 0u);
}

// A failed FTL switch shows PROTECTED, because DgCardProtected answers 1 when it cannot reach the
// card. Faults that strike after these checks share the general NG text.
TEST_F(SdCard, ReadWriteTestFailures) {
    const struct {
        const char *key, *value, *shown;
    } cases[] = {
        {"card.B", "none", "CARD NOT EXIST"},
        {"card.B", "masked", "MASK CARD"},
        {"card.B.wp", "1", "PROTECTED"},
        {"fault.ftl_switch", "1", "PROTECTED"},
        {"fault.card_mount", "1", "SD CARD TEST NG."},
        {"fault.card_write", "1", "SD CARD TEST NG."},
        {"fault.card_short_read", "1", "SD CARD TEST NG."},
        {"disk.B.formatted", "0", "SD CARD TEST NG."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        sim::Device d;
        sim::DeviceScope scope(d);
        ASSERT_EQ(d.registry.set(c.key, c.value), "");
        EXPECT_EQ(DgSdRwTest(2), 0);
        EXPECT_TRUE(d.lcd.showsText(c.shown)) << d.lcd.describe();
        EXPECT_EQ(d.disks.ftlDevice, 0);
    }
}

// Neither 3 nor 0 names a card slot, 0 being C:, so both are turned down before the FTL is asked
// anything.
TEST_F(SdCard, ReadWriteTestOfASlotThatDoesNotExist) {
    Log();
    EXPECT_EQ(DgSdRwTest(3), 0);
    EXPECT_EQ(DgSdRwTest(0), 0);
    EXPECT_TRUE(CallsOf("FTL_").empty());
}

TEST_F(SdCard, InformationScreenLayoutOnA320PixelScreen) {
    DgCardInfo info{};
    for (int i = 0; i < 16; ++i) {
        // CID bytes run from 00 to 0F and CSD bytes from F0 to FF. No value occurs twice, so At,
        // which takes the first match, finds the right byte.
        info.abCid[i] = static_cast<uint8_t>(i);
        info.abCsd[i] = static_cast<uint8_t>(0xF0 + i);
    }
    info.dwMid = 0x27;
    info.dwPsn = 0x1234ABCD;
    // The low four bits are the month and the bits above them the years since 2000: 0x0A3 gives
    // 0x0A = 10 and 3, shown as 2010.03.
    info.wSdDate = 0x0A3;
    info.wType = kCardSd;
    info.dwSizeLow = 0x80000000u;
    std::strcpy(info.szOid, "DG");
    std::strcpy(info.szPnm, "SD02G");
    ClearScreen(0);
    DgShowCardInfo(&info);
    ExpectAt("CID:", 15, 20);
    ExpectAt("00", 50, 20);
    ExpectAt("07", 50 + 19 * 7, 20);
    ExpectAt("08", 50, 40); // the ninth byte starts the second line
    ExpectAt("CSD:", 15, 60);
    ExpectAt("F8", 50, 80);
    ExpectAt("MID: 0x27", 15, 100);
    ExpectAt("PNM: SD02G", 15, 120);
    ExpectAt("PSN: 0x1234abcd", 15, 140);
    ExpectAt("MDT: 2010.03", 15, 160);
    ExpectAt("Card Type: SD Card ", 15, 180);
    ExpectAt("Card Size: 2048M Bytes", 15, 200);
    ExpectAt("OID: DG", 15, 220);
}

// An MMC card takes its date from CID byte 14, month in the high half and years since 1997 in the
// low: 0x52 gives 1999.05. wSdDate is filled in for all cases, so reading the wrong field would
// show 2010.03. For the size, each unit of dwSizeHigh is 4096M, so 2 gives 8192M.
TEST_F(SdCard, InformationFieldsByCardType) {
    const struct {
        uint16_t type;
        uint8_t mmcDate;
        uint32_t sizeHigh, sizeLow;
        const char *date, *name, *size;
        bool oid;
    } cases[] = {
        {kCardMmc, 0x52, 0, 0x40000000, "MDT: 1999.05", "Card Type: MMC Card ",
         "Card Size: 1024M Bytes", false},
        {kCardSdhc, 0, 2, 0, "MDT: 2010.03", "Card Type: SDHC Card ", "Card Size: 8192M Bytes",
         true},
        {7, 0, 0, 0x100000, "MDT: 2010.03", "Card Type: unknow Card ", "Card Size: 1M Bytes", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DgCardInfo info{};
        info.wType = c.type;
        info.abCid[14] = c.mmcDate;
        info.wSdDate = 0x0A3;
        info.dwSizeHigh = c.sizeHigh;
        info.dwSizeLow = c.sizeLow;
        ClearScreen(0);
        DgShowCardInfo(&info);
        EXPECT_TRUE(At(c.date)) << dev.lcd.describe();
        EXPECT_TRUE(At(c.name));
        EXPECT_TRUE(At(c.size));
        EXPECT_EQ(Shows("OID:"), c.oid);
    }
}

// Sixteen bytes at 19 pixels each end at 50 + 304 = 354, too wide for 320 but not for 480. The
// ninth byte therefore stays at y 20, and each register takes one line fewer.
TEST_F(SdCard, WideScreenKeepsARegisterOnOneLine) {
    Set("screen.width", "480");
    DgCardInfo info{};
    info.abCid[8] = 0x88;
    ClearScreen(0);
    DgShowCardInfo(&info);
    ExpectAt("88", 50 + 19 * 8, 20);
    ExpectAt("CSD:", 15, 40);
    ExpectAt("MID: 0x0", 15, 60);
}

TEST_F(SdCard, InformationScreenOfTheCardAndWithoutOne) {
    dev.disks.ftlDevice = 0;
    auto r = Run([] { return static_cast<int>(DgSdCardInfo(2)); }, {"key ENTER"});
    EXPECT_EQ(r.value, 1);
    EXPECT_TRUE(Shows("PSN: 0xb00205c"));
    EXPECT_EQ(dev.disks.ftlDevice, 0);
    Set("card.B", "none");
    r = Run([] { return static_cast<int>(DgSdCardInfo(2)); }, {"key ENTER"});
    EXPECT_EQ(r.value, 0);
    EXPECT_TRUE(Shows("Card Not Exist"));
    // The first run left card details on the screen; none of them may remain beside the message.
    EXPECT_FALSE(Shows("CID:"));
    EXPECT_EQ(dev.disks.ftlDevice, 0);
}

} // namespace
