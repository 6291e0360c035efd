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
