// Flash checksums: the byte sum, the boot sum's 0xFF window, ROM windows, the system image's
// first block, the data-ROM sets (short last block, missing sets, oversized counts), the
// block grid and the file sums of disk C:.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "flash/flash_image.h"
#include "production/checksum.h"
#include "production/nand.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"

namespace {

namespace flash = sim::flash;

class FlashSums : public dgtest::SimTest {
  protected:
    std::filesystem::path dir_ = dgtest::NewTempDir("flash_sums");
    ~FlashSums() override { std::filesystem::remove_all(dir_); }
    // A ROM file from parts; returns its path.
    std::string RomFile(const flash::Bytes &rom) {
        std::string path = (dir_ / "rom.bin").string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(rom.data()), static_cast<long>(rom.size()));
        return path;
    }
};

TEST_F(FlashSums, ByteSumMatchesTheBytewiseSumAtEveryLengthAndAlignment) {
    std::vector<uint8_t> data(0x40000 + 64);
    std::mt19937 rng(7);
    for (auto &b : data)
        b = static_cast<uint8_t>(rng());
    std::fill(data.begin() + 0x1000, data.begin() + 0x9000, 0xFF); // lanes near their limit
    for (uint32_t len :
         {0u, 1u, 7u, 8u, 31u, 32u, 33u, 255u, 1024u, 1031u, 4101u, 0x8000u, 0x40000u}) {
        for (uint32_t off : {0u, 1u, 3u}) {
            SCOPED_TRACE(std::to_string(len) + "@" + std::to_string(off));
            uint16_t want = 0;
            for (uint32_t i = 0; i < len; ++i)
                want = static_cast<uint16_t>(want + data[off + i]);
            EXPECT_EQ(DgByteSum16(data.data() + off, len), want);
            EXPECT_EQ(flash::Sum16(data.data() + off, len), want); // the simulated ROM's sum
        }
    }
}

TEST_F(FlashSums, BootSumSkipsThe8KiBWindowAndCatchesAnyOtherByte) {
    uint16_t stored = 1, computed = 2;
    EXPECT_EQ(DgBootCheckSum(&stored, &computed), 1);
    EXPECT_EQ(stored, computed);
    EXPECT_EQ(DgBootCheckSum(nullptr, nullptr), 1);

    flash::Bytes boot = dev.flash.boot();
    std::string path = (dir_ / "boot.bin").string();
    auto load = [&](const flash::Bytes &b) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(b.data()), static_cast<long>(b.size()));
        Set("nand.boot_image", path);
    };
    std::fill(boot.begin() + 0x2000, boot.begin() + 0x4000, 0x00);
    load(boot);
    EXPECT_EQ(DgBootCheckSum(&stored, &computed), 1) << "0x2000..0x3FFF are summed as 0xFF";
    boot[0x1FFF] ^= 1;
    load(boot);
    EXPECT_EQ(DgBootCheckSum(&stored, &computed), 0);
    EXPECT_NE(stored, computed);
}

// A folder given as an image opened as a stream of "size" 2^63 and was read into memory of
// that size (found by fuzzing the state keys): it is refused by name, as any bad file.
TEST_F(FlashSums, ImageKeysRefuseWhatIsNotAFile) {
    for (const char *key : {"nand.boot_image", "rom.image"}) {
        SCOPED_TRACE(key);
        std::string error = dev.registry.set(key, "/");
        EXPECT_NE(error.find("/ is not a readable file"), std::string::npos) << error;
    }
}

TEST_F(FlashSums, BootSumFaultMakesOnlyTheStoredSumOneHigher) {
    uint16_t stored = 0, computed = 0;
    ASSERT_EQ(DgBootCheckSum(&stored, &computed), 1);
    uint16_t good = stored;
    Set("fault.boot_sum", "1");
    EXPECT_EQ(DgBootCheckSum(&stored, &computed), 0);
    EXPECT_EQ(stored, static_cast<uint16_t>(good + 1));
    EXPECT_EQ(computed, good);
}

TEST_F(FlashSums, BootSumWithoutMemoryIsAMismatch) {
    Set("fault.alloc", "1");
    uint16_t stored = 0x1111, computed = 0x2222;
    EXPECT_EQ(DgBootCheckSum(&stored, &computed), 0);
    EXPECT_EQ(stored, 0x1111);
    EXPECT_EQ(computed, 0x2222);
}

TEST_F(FlashSums, RomSumWindows) {
    const struct {
        uint32_t size;
        std::vector<std::string> calls;
    } cases[] = {
        {0x200000, {"DataRomCheckSum(0x100000,0x0,0x200000)"}},
        {0x200001, {"DataRomCheckSum(0x100000,0x0,0x200000)", "DataRomCheckSum(0x300000,0x0,0x1)"}},
        {0x10, {"DataRomCheckSum(0x100000,0x0,0x10)"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        dev.calls.clear();
        dev.logCalls = true;
        DgRomCheckSum(0x100000, c.size);
        EXPECT_EQ(CallsOf("DataRomCheckSum"), c.calls);
    }
}

TEST_F(FlashSums, SystemImageFirstBlockAndItsFaults) {
    uint16_t expected = 0, computed = 0;
    EXPECT_EQ(DgKernelCheckSum(&expected, &computed), 1);
    EXPECT_EQ(expected, computed);
    EXPECT_EQ(dev.heap.liveBlocks(), 0u);
    Set("fault.image_block", "1"); // not the block the device checks
    EXPECT_EQ(DgKernelCheckSum(&expected, &computed), 1);
    Set("fault.image_block", "0");
    EXPECT_EQ(DgKernelCheckSum(&expected, &computed), 0);
    EXPECT_NE(expected, computed);
}

// With no block table (block size 0 in the record, or no memory) nothing is compared.
TEST_F(FlashSums, SystemImageWithoutBlockTableIsAMismatch) {
    uint32_t size = flash::ImageSize(dev.flash.rom().image);
    uint32_t blockSizeAt = 0x30000000 + size - 0x500 + 64;
    uint16_t saved[2] = {dev.ram.read16(blockSizeAt), dev.ram.read16(blockSizeAt + 2)};
    dev.ram.write16(blockSizeAt, 0);
    dev.ram.write16(blockSizeAt + 2, 0);
    dev.logCalls = true;
    uint16_t expected = 1, computed = 1;
    EXPECT_EQ(DgKernelCheckSum(&expected, &computed), 0);
    EXPECT_EQ(CallsOf("DataRomCheckSum"),
              std::vector<std::string>{"DataRomCheckSum(0x0,0x0,0x200000)"});
    dev.ram.write16(blockSizeAt, saved[0]);
    dev.ram.write16(blockSizeAt + 2, saved[1]);
    EXPECT_EQ(DgKernelCheckSum(&expected, &computed), 1);
    Set("fault.alloc", "1");
    EXPECT_EQ(DgKernelCheckSum(&expected, &computed), 0);
}

TEST_F(FlashSums, DataSetsFirstSetEndsInAShortBlock) {
    dev.logCalls = true;
    EXPECT_EQ(DgFlashDataCheck(2), 1);
    // Set 1: two full blocks and 0x1234 bytes; set 2 right behind, two full blocks.
    std::vector<std::string> want = {
        "DataRomCheckSum(0x100000,0x0,0x200000)", "DataRomCheckSum(0x300000,0x0,0x200000)",
        "DataRomCheckSum(0x500000,0x0,0x1234)", "DataRomCheckSum(0x501234,0x0,0x200000)",
        "DataRomCheckSum(0x701234,0x0,0x200000)"};
    EXPECT_EQ(CallsOf("DataRomCheckSum"), want);
    EXPECT_EQ(CallsOf("_OpenFileEx"), (std::vector<std::string>{"_OpenFileEx(0x100000,0x0,1)",
                                                                "_OpenFileEx(0x501234,0x0,1)"}));
    EXPECT_EQ(dev.heap.liveBlocks(), 0u);
}

TEST_F(FlashSums, DataCheckFailsOnAChangedBlockAndOnAMissingSet) {
    const struct {
        const char *key, *value;
    } cases[] = {
        {"fault.rom_block", "0"}, {"fault.rom_block", "2"}, {"fault.rom_block", "4"},
        {"fault.rom_set", "1"},   {"fault.rom_set", "2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        Set(c.key, c.value);
        EXPECT_EQ(DgFlashDataCheck(2), 0);
        EXPECT_EQ(dev.heap.liveBlocks(), 0u);
        Set("fault.rom_block", "none");
        Set("fault.rom_set", "0");
    }
    EXPECT_EQ(DgFlashDataCheck(2), 1);
    for (int n = 1; n <= 3; ++n) { // each of the three tables' allocations
        SCOPED_TRACE(n);
        Set("fault.alloc", std::to_string(n));
        EXPECT_EQ(DgFlashDataCheck(2), 0);
        EXPECT_EQ(dev.heap.liveBlocks(), 0u);
    }
}

// Grid mode with sets that cannot be read: the grid of the blocks counted, the boot and
// system line and the final key wait stay; the blocks that can be compared are; the message
// stands in the grid's free cells below the top line; the verdict is NG.
TEST_F(FlashSums, GridKeepsItsScreenWhenASetCannotBeRead) {
    const struct {
        const char *name, *key, *value;
        size_t compared; // data-ROM blocks summed
    } cases[] = {
        {"first set missing", "fault.rom_set", "1", 0},
        {"second set missing", "fault.rom_set", "2", 3},
        {"no memory for the first table", "fault.alloc", "1", 0},
        {"no memory for the joined table", "fault.alloc", "3", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim::Device d;
        sim::DeviceScope scope(d);
        ASSERT_EQ(d.registry.set(c.key, c.value), "");
        d.logCalls = true;
        // The program waits with the message shown; a key then ends the check.
        bool waited = false;
        std::vector<dgtest::Step> steps(20, dgtest::Step([&waited](sim::Device &dv) {
                                            if (waited || !dv.lcd.showsText("CANNOT BE READ."))
                                                return;
                                            waited = true;
                                            dgtest::ApplyStep(dv, "key 13");
                                        }));
        auto r = dgtest::RunApp(
            d, [] { return static_cast<int>(DgFlashDataCheck(1)); }, steps);
        EXPECT_EQ(r.value, 0);
        EXPECT_TRUE(waited);
        EXPECT_TRUE(d.lcd.showsText("FLASH"));
        EXPECT_TRUE(d.lcd.showsText("BOOT"));
        size_t romSums = 0;
        for (const std::string &call : d.calls)
            romSums += call.rfind("DataRomCheckSum(", 0) == 0 &&
                       call.rfind("DataRomCheckSum(0x0,", 0) != 0; // not the system image
        EXPECT_EQ(romSums, c.compared) << ::testing::PrintToString(d.calls);
        int lines = 0;
        for (const sim::TextItem &t : d.lcd.texts()) {
            if (t.text != "DATA ROM" && t.text != "CANNOT BE READ.") continue;
            ++lines;
            EXPECT_GE(t.x0, 25);  // right of the label column
            EXPECT_LT(t.x1, 160); // inside the first column
            EXPECT_GT(t.y0, 21);  // below the top line
        }
        EXPECT_EQ(lines, 2) << d.lcd.describe();
        EXPECT_EQ(d.heap.liveBlocks(), 0u);
    }
}

// 0x8000 blocks would be a negative 16-bit count: the set is refused, nothing allocated.
TEST_F(FlashSums, SetVersionCountBeyond16BitsFails) {
    flash::Bytes image = dev.flash.rom().image, set2 = dev.flash.rom().set2, set1, rom;
    flash::Bytes payload(0x8000 * 8 - 96 - 0x8000 * 4, 0x11);
    set1.assign(96, 0);
    set1.resize(96 + 0x8000 * 4, 0);
    set1.insert(set1.end(), payload.begin(), payload.end());
    flash::PutLe32(set1.data() + 56, static_cast<uint32_t>(set1.size()));
    flash::PutLe32(set1.data() + 64, 8);
    ASSERT_EQ(flash::BuildRom(image, set1, set2, &rom), "");
    Set("rom.image", RomFile(rom));
    EXPECT_EQ(DgFlashDataCheck(2), 0);
    EXPECT_EQ(dev.heap.liveBlocks(), 0u);
}

TEST_F(FlashSums, GridColumnsAndLabels) {
    const struct {
        int16_t blocks, columns;
    } cases[] = {{5, 2}, {38, 2}, {39, 3}, {57, 3}, {58, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.blocks);
        DgGridState g = {};
        g.nBlocks = c.blocks;
        g.nMark = -1;
        DgBlockGrid(&g);
        EXPECT_EQ(g.nColumns, c.columns);
        EXPECT_EQ(g.nStoredX, 32);
        EXPECT_EQ(g.nComputedX, 76);
        EXPECT_EQ(g.nY, 23);
    }
    // 16 labels fit a column (y = 23 .. 218); the 17th starts the next one.
    bool label16 = false, label17 = false;
    for (const sim::TextItem &t : dev.lcd.texts()) {
        if (t.text == "16") label16 = t.x0 == 5 && t.y0 == 23 + 15 * 13;
        if (t.text == "17") label17 = t.x0 == 5 + 320 / 4 && t.y0 == 23;
    }
    EXPECT_TRUE(label16);
    EXPECT_TRUE(label17);
    DgGridState g = {};
    g.nBlocks = 20;
    g.nMark = -1;
    DgBlockGrid(&g);
    for (int i = 0; i < 17; ++i) {
        g.nMark = static_cast<int16_t>(i == 16);
        g.wStored = 0xAB;
        g.wComputed = static_cast<uint16_t>(i == 16 ? 0xCD : 0xAB);
        DgBlockGrid(&g);
    }
    EXPECT_EQ(g.nStoredX, 32 + 160);
    EXPECT_EQ(g.nY, 23 + 13);
    bool marked = false;
    for (const sim::TextItem &t : dev.lcd.texts())
        if (t.text.find("CD") != std::string::npos)
            marked = (t.attr & 1) != 0 && t.x0 >= 76 + 160 && t.y0 == 23;
    EXPECT_TRUE(marked);
}

} // namespace

namespace {

// The leave key stops the grid before a 2 MiB window: the changed last block is never
// compared and there is no final key wait. In progress mode no key can stop it.
TEST_F(FlashSums, LeaveKeyStopsTheGridButNotTheProgressBar) {
    Set("fault.rom_block", "4");
    dev.logCalls = true;
    auto r = Run([] { return static_cast<int>(DgFlashDataCheck(1)); }, {"single key ESC"});
    EXPECT_EQ(r.value, 1);
    EXPECT_LT(CallsOf("DataRomCheckSum").size(), 6u); // the image's block and at most 2
    dev.calls.clear();
    r = Run([] { return static_cast<int>(DgFlashDataCheck(0)); }, {"single key ESC"});
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(CallsOf("DataRomCheckSum").size(), 5u);
}

} // namespace
