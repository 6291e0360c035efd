// The bad-block checks (driver listing, FTL scan), the file sums of disk C: and the
// information panel with the serial line and the main menu's settings row.
#include <algorithm>
#include <string>
#include <vector>

#include "menus/groups.h"
#include "models/flash_image.h"
#include "platform/sdklib.h"
#include "production/checksum.h"
#include "production/nand.h"
#include "shell/info_panel.h"
#include "shell/menu.h"
#include "support/sim_fixture.h"
#include "tests/ram.h"

namespace {

namespace flash = sim::flash;

class FlashChecks : public dgtest::SimTest {
  protected:
    // Where a text stands on the screen, or (-1, -1).
    std::pair<int, int> At(const std::string &text) const {
        for (const sim::TextItem &t : dev.lcd.texts())
            if (t.text.find(text) != std::string::npos) return {t.x0, t.y0};
        return {-1, -1};
    }
    void Seed() {
        for (const flash::SampleFile &f : flash::SampleFiles())
            ASSERT_EQ(dev.disks.writeFile(0, f.path, f.data), "");
    }
};

TEST_F(FlashChecks, ListingPassesWithoutBadBlocksAndWaitsBetweenChips) {
    Set("nand.chips", "2");
    Set("nand.1.bad", "7 300 301");
    auto r = Run([] { return DgFlashBadBlockCheck(); }, {"key 1", "key 1"});
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(r.stepsUsed, 2); // one wait between the chips, one after CHECK END.
    EXPECT_TRUE(Shows("CHIP 1 BADBLK SUM : 3 & BAD BLK :"));
    EXPECT_EQ(At("   7"), std::make_pair(5, 40));
    EXPECT_EQ(At(" 301"), std::make_pair(85, 40));
    EXPECT_TRUE(Shows("CHECK END."));
    EXPECT_EQ(dev.heap.liveBlocks(), 0u);
    EXPECT_EQ(dev.drivers.openHandles(), 0u);

    Set("nand.chips", "1");
    r = Run([] { return DgFlashBadBlockCheck(); }, {"key 1"});
    EXPECT_EQ(r.value, 1);
    EXPECT_EQ(r.stepsUsed, 1);
    EXPECT_TRUE(Shows("CHIP 0 : NO BAD BLOCK."));
}

TEST_F(FlashChecks, ListingFailsWhenTheDriverCallsFailOrMemoryIsShort) {
    Set("fault.vnl_ioctl", "1");
    auto r = Run([] { return DgFlashBadBlockCheck(); }, {"key 1"});
    EXPECT_EQ(r.value, 0);
    EXPECT_TRUE(Shows("NAND DRIVER CALL FAILED."));
    EXPECT_EQ(dev.drivers.openHandles(), 0u);
    Set("fault.vnl_ioctl", "0");
    Set("nand.0.bad", "3");
    Set("fault.alloc", "1");
    r = Run([] { return DgFlashBadBlockCheck(); });
    EXPECT_EQ(r.value, 0);
    EXPECT_TRUE(Shows("ALLOC MEMORY pBadBlock FAILURE."));
    EXPECT_EQ(dev.drivers.openHandles(), 0u);
}

TEST_F(FlashChecks, WithoutTheDriverTheFtlScanRunsAndPagesItsList) {
    Set("fault.vnl_open", "1");
    auto r = Run([] { return DgFlashBadBlockCheck(); }, {"key 1"});
    EXPECT_EQ(r.value, 1);
    EXPECT_TRUE(Shows("FLASH CHIP TOTAL BAD BLOCKS is    0"));
    std::string bad;
    for (int b = 0; b < 80; ++b)
        bad += std::to_string(b * 3) + " ";
    Set("nand.0.bad", bad);
    r = Run([] { return DgFtlBadBlockCheck(0, 0); }, {"key 1"});
    EXPECT_EQ(r.value, 0);
    EXPECT_TRUE(Shows("FLASH CHIP TOTAL BAD BLOCKS is   80"));
    // 7 per line, 10 lines from y = 40: the 71st starts the list again at the top.
    EXPECT_EQ(At(" 210"), std::make_pair(5, 40));
    EXPECT_EQ(At(" 216"), std::make_pair(85, 40));
    EXPECT_EQ(At(" 237"), std::make_pair(85, 60));
    EXPECT_EQ(At("   0"), std::make_pair(-1, -1));
}

TEST_F(FlashChecks, FileSumsOfDiskC) {
    Seed();
    auto r = Run([] { return static_cast<int>(DgCheckDiskFiles(0)); });
    EXPECT_EQ(r.value, 1);
    EXPECT_TRUE(Shows("TABLE.DAT CHECKSUM "));
    EXPECT_EQ(dev.heap.liveBlocks(), 0u);
    EXPECT_EQ(dev.disks.openFiles(), 0u);

    flash::Bytes font = *dev.disks.readFile(0, "\\DIAG\\FONT.BIN");
    font[100] ^= 0x40;
    ASSERT_EQ(dev.disks.writeFile(0, "\\DIAG\\FONT.BIN", font), "");
    ASSERT_EQ(dev.disks.writeFile(0, "\\DIAG\\ZZZ.BIN", flash::BuildSumFile("MF", {1, 2, 3})), "");
    dev.logCalls = true;
    r = Run([] { return static_cast<int>(DgCheckDiskFiles(0)); });
    EXPECT_EQ(r.value, 0);
    // The mismatch ends that folder's files; the subfolder is still walked.
    std::vector<std::string> opened = CallsOf("_afopen");
    bool zzz = false, table = false;
    for (const std::string &c : opened) {
        zzz = zzz || c.find("ZZZ.BIN") != std::string::npos;
        table = table || c.find("TABLE.DAT") != std::string::npos;
    }
    EXPECT_FALSE(zzz);
    EXPECT_TRUE(table);
}

// A wrong sum two folders deep: with 40-letter folder names the second folder's path is 82
// characters, more than the current-folder call can give. That folder is no pass; the walk
// still comes back and takes the folders beside it.
TEST_F(FlashChecks, DeepFoldersWithLongPathsStillFailOnAWrongSum) {
    const std::string a(40, 'A'), b(40, 'B');
    const struct {
        const char *name;
        std::string first, second;
    } cases[] = {{"short names", "A", "B"}, {"40-letter names", a, b}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim::Device d;
        sim::DeviceScope scope(d);
        std::string deep = "\\" + c.first + "\\" + c.second;
        auto wrong = flash::BuildSumFile("MF", {1, 2, 3});
        wrong.back() ^= 1; // a payload byte: the stored sum no longer matches
        ASSERT_EQ(d.disks.writeFile(0, deep + "\\CCC\\PLAIN.TXT", {'x'}), "");
        ASSERT_EQ(d.disks.writeFile(0, deep + "\\DDD\\BAD.BIN", wrong), "");
        ASSERT_EQ(d.disks.writeFile(0, "\\" + c.first + "\\ZNEXT\\GOOD.BIN",
                                    flash::BuildSumFile("MF", {4, 5})),
                  ""); // beside the deep folder
        d.logCalls = true;
        auto r = dgtest::RunApp(d, [] { return static_cast<int>(DgCheckDiskFiles(0)); });
        EXPECT_EQ(r.value, 0);
        bool nextChecked = false;
        for (const std::string &call : d.calls)
            nextChecked = nextChecked || (call.rfind("_afopen", 0) == 0 &&
                                          call.find("GOOD.BIN") != std::string::npos);
        EXPECT_TRUE(nextChecked);
        EXPECT_EQ(d.disks.openFiles(), 0u);
    }
}

TEST_F(FlashChecks, UnformattedDiskCFailsWithItsMessage) {
    Seed();
    Set("disk.C.formatted", "0");
    auto r = Run([] { return static_cast<int>(DgCheckDiskFiles(0)); });
    EXPECT_EQ(r.value, 0);
    EXPECT_TRUE(Shows("DISK C NOT FORMATED!"));
}

// The RAM test sweeps over the running system image and leaves it as it was.
TEST_F(FlashChecks, RamSweepKeepsTheSystemImage) {
    uint16_t expected = 0, computed = 0;
    ASSERT_EQ(DgKernelCheckSum(&expected, &computed), 1);
    ASSERT_EQ(DgRamWriteVerify(0x55), 1);
    EXPECT_EQ(DgGetImageHeader()->dwImageSize, 0x100000u);
    EXPECT_EQ(DgKernelCheckSum(&expected, &computed), 1);
}

// A file that cannot be read is no pass: no memory for its buffer, or a path too long.
TEST_F(FlashChecks, UnreadableFilesClearThePassFlag) {
    Seed();
    Set("fault.alloc", "1");
    auto r = Run([] { return static_cast<int>(DgCheckDiskFiles(0)); });
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(dev.disks.openFiles(), 0u);
    std::string longName(300, 'N');
    EXPECT_EQ(DgCheckFileSum(longName.c_str(), 0), 0);
    EXPECT_EQ(DgCheckFileSum("NOSUCH.BIN", 0), 0);
}

// The list's heading, its five labels and their verdicts stand together once it has run.
TEST_F(FlashChecks, MemoryTestListKeepsHeadingLabelsAndVerdictsTogether) {
    Seed();
    Set("fault.rom_block", "1");
    auto r = Run([] { return DgMemoryTestList(); });
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(At("Memory Test..."), std::make_pair(104, 20));
    const char *labels[] = {"FLASH BOOT", "NAND FLASH(CODE)", "NAND FLASH(DATA)", "NAND FLASH(FS)",
                            "SDRAM"};
    const char *verdicts[] = {"OK", "OK", "NG", "OK", "OK"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(labels[i]);
        EXPECT_EQ(At(labels[i]), std::make_pair(32, 40 + 20 * i));
        bool found = false;
        for (const sim::TextItem &t : dev.lcd.texts())
            found = found || (t.text == verdicts[i] && t.x0 == 240 && t.y0 == 40 + 20 * i);
        EXPECT_TRUE(found);
    }
}

static char g_szRow[] = "1.ROW";
static char g_szEnd[] = "";
static int32_t Pass() {
    return 1;
}
static const DgMenuItem kRows[] = {{g_szRow, Pass}, {g_szEnd, Pass}};

TEST_F(FlashChecks, PanelLinesByInfoLineCount) {
    const struct {
        uint16_t lines;
        bool os, boot, nand;
    } cases[] = {{0, false, false, false},
                 {1, true, false, false},
                 {2, true, true, false},
                 {3, true, true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines);
        DgMenu m;
        DgMenuInit(&m, "&TEST", kRows, kMenuSerialLine);
        m.nInfoLines = c.lines;
        m.nFirstLine = static_cast<uint16_t>(c.lines + 1);
        DgMenuDraw(&m);
        EXPECT_EQ(Shows("OS(1M):OS 1.00"), c.os);
        EXPECT_EQ(Shows("DATA: DATA 1.00"), c.os);
        EXPECT_EQ(Shows("BOOT"), c.boot);
        EXPECT_EQ(Shows("SIM-NAND-1G08   128MB   SLC"), c.nand);
        if (c.lines > 0) {
            EXPECT_EQ(dev.lcd.pixel(100, (c.lines + 1) * 20 - 1), 0x000000u);
        }
        if (c.lines == 1) {
            EXPECT_EQ(dev.lcd.pixel(100, 2 * 20 + 19), 0xFFFFFFu);
        }
    }
}

TEST_F(FlashChecks, PanelBootVersionBatteryAndSerial) {
    Set("nand.boot_version", "ABCDEFGHIJKL"); // 12 characters: no NUL in the field
    ReadBootVerEx();
    Set("tad.serial", "SN0042");
    DgMenu m;
    DgMenuInit(&m, "&TEST", kRows, kMenuSerialLine);
    m.nInfoLines = 2;
    DgMenuDraw(&m);
    EXPECT_TRUE(Shows("BOOT ABCDEFGHIJKL"));
    EXPECT_FALSE(Shows("ABCDEFGHIJKL\\"));
    EXPECT_TRUE(Shows("ONLY RECH:"));
    EXPECT_TRUE(Shows("4.12"));
    EXPECT_EQ(At("SERIAL NO: SN0042"), std::make_pair(5, 222));
    Set("tad.serial", "SN34567890123456"); // 16 characters: no NUL in the field
    DgMenuDraw(&m);
    EXPECT_TRUE(Shows("SERIAL NO: SN34567890123456"));
    EXPECT_FALSE(Shows("SN34567890123456\\"));
    Set("adapter", "1");
    Set("tad.serial", "<blank>");
    DgMenuDraw(&m);
    EXPECT_TRUE(Shows("ADPT IN     :"));
    EXPECT_FALSE(Shows("4.12"));
    EXPECT_FALSE(Shows("SERIAL NO"));
    Set("fault.tad_read", "-1");
    DgMenuDraw(&m);
    EXPECT_TRUE(Shows("SERIAL NO:             "));
    Set("fault.nand_params", "0");
    m.nInfoLines = 3;
    DgMenuDraw(&m);
    EXPECT_FALSE(Shows("128MB"));
}

TEST_F(FlashChecks, MainMenuRow3ShowsTheStoredSettingsAndAppliesTheFrameRate) {
    Set("tad.name", "AB");
    Set("tad.contrast", "0x1A2B");
    Set("tad.frame_rate", "72");
    Set("lcd.frame_rate", "50");
    DgMenu m;
    static char l0[] = "1.L/B TEST", l1[] = "2.M/B TEST", l2[] = "3.F/A TEST",
                l3[] = "4.FLS Utility", end[] = "";
    static const DgMenuItem rows[] = {{l0, Pass}, {l1, Pass}, {l2, Pass}, {l3, Pass}, {end, Pass}};
    DgMenuInit(&m, "&MAIN", rows, 0x487);
    m.nFirstLine = 4;
    m.nInfoLines = 3;
    DgMainMenuDraw(&m);
    EXPECT_TRUE(Shows("4.FLS Utility AB/1A2BH"));
    EXPECT_EQ(dev.registry.get("lcd.frame_rate"), "72");
    Set("lcd.frame_rate", "50");
    Set("fault.tad_read", "-1");
    DgMainMenuDraw(&m);
    EXPECT_FALSE(Shows("AB/1A2BH"));
    EXPECT_EQ(dev.registry.get("lcd.frame_rate"), "50");
}

// The menu is drawn first (its serial line reads the block), then the block is read for row
// 3, then the frame rate is applied, then row 3's highlight comes back: one failed read
// therefore blanks the serial line only.
TEST_F(FlashChecks, MainMenuReadsForRow3AfterTheMenuAndAppliesTheRateBeforeTheHighlight) {
    Set("tad.serial", "ZZ9");
    Set("tad.name", "AB");
    Set("tad.contrast", "0x1A2B");
    Set("tad.frame_rate", "70");
    Set("lcd.frame_rate", "50");
    Set("fault.tad_read", "1");
    DgMenu m;
    static char l0[] = "1.L/B TEST", l1[] = "2.M/B TEST", l2[] = "3.F/A TEST",
                l3[] = "4.FLS Utility", end[] = "";
    static const DgMenuItem rows[] = {{l0, Pass}, {l1, Pass}, {l2, Pass}, {l3, Pass}, {end, Pass}};
    DgMenuInit(&m, "&MAIN", rows, 0x487);
    m.nFirstLine = 4;
    m.nInfoLines = 3;
    DgItemResult results[5] = {};
    results[3].bMarked = 1;
    m.pResults = results;
    dev.logCalls = true;
    DgMainMenuDraw(&m);
    EXPECT_TRUE(Shows("SERIAL NO:             "));
    EXPECT_FALSE(Shows("ZZ9"));
    EXPECT_TRUE(Shows("4.FLS Utility AB/1A2BH"));
    EXPECT_EQ(dev.registry.get("lcd.frame_rate"), "70");
    // After the serial line: the menu's highlight of the marked row, the read for row 3, the
    // frame rate's read, the rate, and the highlight the row's new text erased.
    std::vector<std::string> after;
    bool menuDrawn = false;
    for (const std::string &c : dev.calls) {
        if (c.find("SERIAL NO") != std::string::npos) menuDrawn = true;
        for (const char *name : {"ReadTADInfo", "InitLCDFreq", "InverseSetArea"})
            if (menuDrawn && c.rfind(name, 0) == 0) after.push_back(name);
    }
    EXPECT_EQ(after, (std::vector<std::string>{"InverseSetArea", "ReadTADInfo", "ReadTADInfo",
                                               "InitLCDFreq", "InverseSetArea"}));
}

} // namespace
