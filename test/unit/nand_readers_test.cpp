// NAND parameters and the boot-area readers: bad blocks shift the boot area, page numbers
// count 2048-byte units whatever the page size, sizes of 0 or a chip full of bad blocks read
// nothing past the chip or the buffer, and the summary line stays inside its fields.
#include <cstring>
#include <vector>

#include "production/checksum.h"
#include "production/nand.h"
#include "support/sim_fixture.h"

namespace {

class NandReaders : public dgtest::SimTest {
  protected:
    // The boot area as the reader delivers it, with guard bytes behind it.
    std::vector<uint8_t> ReadArea(uint32_t length = kBootAreaSize) {
        std::vector<uint8_t> buf(length + 64, 0xA5);
        DgReadBootArea(buf.data(), length);
        return buf;
    }
    std::vector<uint8_t> Stored() { return dev.flash.boot(); }
};

TEST_F(NandReaders, BootAreaSkipsBadBlocksWhateverThePageSize) {
    const struct {
        const char *bad, *pageSize, *blockSize;
    } cases[] = {
        {"none", "2048", "0x20000"},
        {"0", "2048", "0x20000"},
        {"1", "2048", "0x20000"},
        {"0 1 3", "2048", "0x4000"},
        {"2", "4096", "0x20000"},
        {"1", "8192", "0x10000"},
        // Blocks larger than the boot area: it is the first good block's first 256 KiB.
        {"none", "2048", "0x80000"},
        {"0", "4096", "0x80000"},
        {"none", "8192", "0x400000"},
        {"0", "2048", "0x400000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.bad) + " page " + c.pageSize + " block " + c.blockSize);
        Set("nand.0.block_size", c.blockSize);
        Set("nand.0.page_size", c.pageSize);
        Set("nand.0.bad", c.bad);
        std::vector<uint8_t> got = ReadArea(), want = Stored();
        ASSERT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
        for (size_t i = kBootAreaSize; i < got.size(); ++i)
            ASSERT_EQ(got[i], 0xA5) << "written past the buffer at " << i;
        EXPECT_EQ(DgBootCheckSum(nullptr, nullptr), 1);
        // The boot version comes from the last page after the shift.
        Set("nand.boot_version", std::string("B-") + c.bad);
        ReadBootVerEx();
        char ver[13];
        DgBootVersionText(ver);
        EXPECT_EQ(std::string(ver), std::string("B-") + c.bad);
    }
}

TEST_F(NandReaders, PageNumbersCount2048ByteUnits) {
    Set("nand.0.page_size", "4096");
    dev.logCalls = true;
    std::vector<uint8_t> page(4096);
    DgReadBootPage(page.data(), kBootAreaSize - 4096);
    EXPECT_EQ(CallsOf("nand_read_page"), std::vector<std::string>{"nand_read_page(0,126,1)"});
    EXPECT_TRUE(std::equal(page.begin(), page.end(), Stored().end() - 4096));
}

// A chip that reports nonsense sizes, or runs out of good blocks, is read no further.
TEST_F(NandReaders, ZeroSizesAndAChipFullOfBadBlocksReadNothingPastIt) {
    const struct {
        uint32_t blockSize, pageSize, sizeMb;
        const char *bad;
    } cases[] = {
        {0, 2048, 128, "none"},      {0x20000, 0, 128, "none"},
        {0, 0, 128, "none"},         {0x20000, 2048, 1, "0 1 2 3 4 5 6 7"},
        {0x20000, 2048, 1, "1 3 5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.blockSize) + "/" + std::to_string(c.pageSize) + " " + c.bad);
        Set("nand.0.size_mb", std::to_string(c.sizeMb));
        Set("nand.0.bad", c.bad);
        dev.flash.chips[0].blockSize = c.blockSize; // as a broken driver could report them
        dev.flash.chips[0].pageSize = c.pageSize;
        std::vector<uint8_t> got = ReadArea();
        for (size_t i = kBootAreaSize; i < got.size(); ++i)
            ASSERT_EQ(got[i], 0xA5) << "written past the buffer at " << i;
        std::vector<uint8_t> page(2048 + 64, 0xA5);
        DgReadBootPage(page.data(), kBootAreaSize - 2048);
        for (size_t i = 2048; i < page.size(); ++i)
            ASSERT_EQ(page[i], 0xA5);
        ReadBootVerEx();
        dev.flash.chips[0] = sim::NandChip{};
    }
}

// A chip of more than 2^32 blocks (2^31 MB in 128 KiB blocks: 2^34) has good blocks where
// the program looks for its boot area. Counted in 32 bits, the driver took every block for
// bad and the readers walked 2^32 of them.
TEST_F(NandReaders, AChipOfMoreThan2To32BlocksReadsItsBootArea) {
    dev.flash.chips[0].sizeMb = 0x80000000;
    DgNandParams p;
    ASSERT_EQ(DgGetNandParams(&p), 1);
    EXPECT_EQ(nand_is_bad_block(0, 0, p.dwAccess), 0);
    EXPECT_EQ(nand_is_bad_block(0, 0xFFFFFFFF, p.dwAccess), 0);
    std::vector<uint8_t> got = ReadArea(), want = Stored();
    EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
    Set("nand.boot_version", "BIG-CHIP");
    ReadBootVerEx();
    char ver[13];
    DgBootVersionText(ver);
    EXPECT_STREQ(ver, "BIG-CHIP");
}

TEST_F(NandReaders, SummaryLineAndInformationScreen) {
    const struct {
        const char *name, *cell, *want;
    } cases[] = {
        {"K9F1G08", "2", "K9F1G08   128MB   SLC"},
        {"K9F1G08", "3", "K9F1G08   128MB   MLC"},
        // 32 characters fill the field without a NUL: the line stops at the field's end.
        {"NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN", "0", "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN   128MB   SLC"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Set("nand.0.name", c.name);
        Set("nand.0.cell", c.cell);
        char text[512];
        ASSERT_EQ(DgFormatNandInfoLine(0, text), 0);
        EXPECT_EQ(std::string(text), c.want);
    }
    Set("fault.nand_params", "1");
    Set("nand.chips", "2");
    char text[512];
    EXPECT_EQ(DgFormatNandInfoLine(1, text), -1);
    EXPECT_EQ(std::string(text), "Error!");
    EXPECT_EQ(DgFormatNandInfoLine(0, text), 0);

    auto r = Run([] { return DgShowNandInfo(); }, {"key 1"});
    EXPECT_EQ(r.value, 1);
    EXPECT_TRUE(Shows("Nand Flash Information"));
    EXPECT_TRUE(Shows("Page  : 2048Byte"));
    EXPECT_TRUE(Shows("Block : 131072Byte"));
    EXPECT_TRUE(Shows("Size  : 128MB"));
}

TEST_F(NandReaders, UnreadableParametersShowNandIdError) {
    Set("fault.nand_params", "0");
    auto r = Run(
        [] {
            DgNandParams p;
            return static_cast<int>(DgGetNandParams(&p));
        },
        {"key 1"});
    EXPECT_EQ(r.value, 0);
    EXPECT_TRUE(Shows("Nand ID Error"));
    r = Run([] { return DgShowNandInfo(); }, {"key 1"});
    EXPECT_EQ(r.value, 1);
    EXPECT_FALSE(Shows("Nand Flash Information"));
}

} // namespace
