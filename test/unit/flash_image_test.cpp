// The default flash contents made in parts: the RAM's start image without the data sets, the
// ROM when it is read.
#include <gtest/gtest.h>

#include "flash/flash_image.h"
#include "models/nand.h"

namespace {

// The RAM fills from the image before the ROM is ever built: it must be the ROM's own image.
TEST(DefaultFlash, RamImageBuiltAloneIsTheRomsImage) {
    sim::Flash early;
    sim::flash::Bytes image = early.ramImage();
    ASSERT_FALSE(image.empty());
    sim::Flash whole;
    EXPECT_EQ(image, whole.rom().image);
    EXPECT_EQ(early.ramImage(), early.rom().image); // the same after the ROM is built
}

// Splitting reads each set's record in place: the parts are what was put together.
TEST(DefaultFlash, SplitGivesBackTheParts) {
    sim::flash::Bytes rom = sim::flash::DefaultRom();
    sim::flash::RomParts parts;
    ASSERT_EQ(sim::flash::SplitRom(rom, &parts), "");
    sim::flash::Bytes joined;
    ASSERT_EQ(sim::flash::BuildRom(parts.image, parts.set1, parts.set2, &joined), "");
    EXPECT_EQ(joined, rom);
    sim::flash::Bytes cut(rom.begin(), rom.end() - 1000);
    EXPECT_EQ(sim::flash::SplitRom(cut, &parts), "data set 2: the file ends inside the set");
}

} // namespace

namespace {

// A record that cannot be read is refused when the ROM is read, naming its part: dgsim's
// rom.image and dgflash check read a ROM the same way. A total near 2^64 once wrapped to a
// few blocks; a table past the image's end was read only by the check.
struct BadRecord {
    bool image;         // the system image's record, else data set 1's
    uint32_t fieldAt;   // within the record
    uint32_t low, high; // the field's two 32-bit halves (high 0 for a 32-bit field)
    const char *error;  // empty: the ROM is read (the device's check judges it)
};

TEST(RomReader, RefusesRecordsThatCannotBeCounted) {
    using namespace sim::flash;
    const BadRecord cases[] = {
        {true, kSetvTotalAt, 0xFFFFFFFF, 0xFFFFFFFF,
         "system image: its record gives 281474976710656 blocks, more than 2^32"},
        {false, kSetvTotalAt, 0xFFFFFFFF, 0xFFFFFFFF,
         "data set 1: its record gives 8796093022208 blocks, more than 2^32"},
        {true, kSetvTotalAt, 0x100001, 0, "system image: its record gives 1048577 bytes, only"},
        {true, kSetvBlockSizeAt, 16, 0, "system image: its block table runs past its end"},
        {false, kSetvBlockSizeAt, 7, 0, ""}, // 599852 blocks: more than the device counts
    };
    const Bytes good = DefaultRom();
    for (const BadRecord &c : cases) {
        SCOPED_TRACE(c.error);
        Bytes rom = good;
        uint32_t recordAt = c.image ? ImageRecordAt(ImageSize(rom)) : kDataRomAt;
        PutLe32(rom.data() + recordAt + c.fieldAt, c.low);
        if (c.fieldAt == kSetvTotalAt) PutLe32(rom.data() + recordAt + c.fieldAt + 4, c.high);
        RomParts parts;
        std::string e = SplitRom(rom, &parts);
        sim::Flash flash;
        std::string loaded = flash.setRomImage("rom.bin", rom);
        if (*c.error == 0) {
            EXPECT_EQ(e, "");
            EXPECT_EQ(loaded, "");
            continue;
        }
        EXPECT_EQ(e.rfind(c.error, 0), 0u) << e;
        EXPECT_EQ(loaded.rfind(std::string("rom.bin: ") + c.error, 0), 0u) << loaded;
    }
}

} // namespace

namespace {

// The made-up contents (boot code, images, sample files) are xorshift words stored
// little-endian, a length that is no multiple of four ending in the low bytes of one more
// word: the sums on disk and in the goldens follow from these bytes.
TEST(DefaultFlash, PseudoRandomBytesAreTheWordsLittleEndian) {
    sim::flash::Bytes first = sim::flash::PseudoRandom(4, 1);
    EXPECT_EQ(first, (sim::flash::Bytes{0x21, 0x20, 0x04, 0x00})); // 1 -> 0x00042021
    for (size_t n : {0, 1, 3, 4, 5, 7, 8, 4097}) {
        for (uint32_t seed : {0u, 0xF11E0001u}) {
            sim::flash::Bytes want;
            uint32_t x = seed ? seed : 0x9E3779B9;
            while (want.size() < n) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                for (int k = 0; k < 4 && want.size() < n; ++k)
                    want.push_back(static_cast<uint8_t>(x >> (8 * k)));
            }
            EXPECT_EQ(sim::flash::PseudoRandom(n, seed), want) << n << " bytes, seed " << seed;
        }
    }
}

} // namespace
