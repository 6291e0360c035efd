// The RAM is filled block by block on first touch: whatever is touched first, and whenever
// faults or the image come and go, every halfword holds what a fill of the whole RAM at its
// first use would have left.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "device.h"
#include "flash/flash_image.h"

namespace {

using sim::Ram;

// What the whole RAM holds when filled at once at its first use: the generator's values,
// then the image from the base, then the faults.
std::vector<uint16_t> FilledWhole(const std::vector<uint8_t> &image,
                                  const std::vector<DgPhysFault> &faults) {
    std::vector<uint16_t> w(Ram::kSize / 2);
    uint32_t x = 0x2545F491;
    for (uint16_t &h : w) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        h = static_cast<uint16_t>(x);
    }
    for (size_t i = 0; i + 1 < image.size(); i += 2)
        w[i / 2] = static_cast<uint16_t>(image[i] | image[i + 1] << 8);
    for (const DgPhysFault &f : faults)
        for (uint32_t p = f.dwFrom; p < f.dwTo; p += 2)
            w[(p - Ram::kBase) / 2] =
                static_cast<uint16_t>((w[(p - Ram::kBase) / 2] & ~f.wMask) | (f.wValue & f.wMask));
    return w;
}

class RamFill : public ::testing::Test {
  protected:
    Ram ram;
    std::vector<uint8_t> image = std::vector<uint8_t>(3 * Ram::kBlockBytes / 2 + 3);
    void SetUp() override {
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<uint8_t>(i * 7 + 1);
        ram.startContents = [this](size_t, size_t) -> const std::vector<uint8_t> & {
            return image;
        };
    }
    std::vector<uint16_t> All() { return ram.snapshot(Ram::kBase, Ram::kSize); }
};

TEST_F(RamFill, BlocksTouchedInAnyOrderHoldTheWholeFill) {
    const uint32_t last = Ram::kBase + Ram::kSize - 2;
    EXPECT_EQ(ram.read16(last), FilledWhole(image, {})[Ram::kSize / 2 - 1]);
    uint16_t *mid = ram.span(Ram::kBase + 5 * Ram::kBlockBytes - 2, 4); // across two blocks
    EXPECT_EQ(mid[0], FilledWhole(image, {})[5 * Ram::kBlockBytes / 2 - 1]);
    EXPECT_EQ(mid[1], FilledWhole(image, {})[5 * Ram::kBlockBytes / 2]);
    EXPECT_EQ(All(), FilledWhole(image, {}));
}

TEST_F(RamFill, FaultsStickInBlocksNotYetTouched) {
    // Set after the first use and cleared again: the stored bits keep the faulty values.
    ram.write16(Ram::kBase, 0x1234);
    ASSERT_EQ(ram.setFaults("0x30300000-0x30300004:0x00FF=0x0000"), "");
    ASSERT_EQ(ram.setFaults("none"), "");
    std::vector<uint16_t> expect =
        FilledWhole(image, {DgPhysFault{0x30300000, 0x30300004, 0x00FF, 0x0000}});
    expect[0] = 0x1234;
    EXPECT_EQ(All(), expect);
}

TEST_F(RamFill, FaultsSetBeforeTheFirstUseStickThere) {
    ASSERT_EQ(ram.setFaults("0x30500000-0x30500002:0xFFFF=0xBEEF"), "");
    ram.base(); // an address translation is a use
    ASSERT_EQ(ram.setFaults("none"), "");
    EXPECT_EQ(All(), FilledWhole(image, {DgPhysFault{0x30500000, 0x30500002, 0xFFFF, 0xBEEF}}));
}

TEST_F(RamFill, ANewImageLeavesTheOldOneBeyondItsEnd) {
    ram.span(Ram::kBase, 2); // first use with the long image
    std::vector<uint16_t> expect = FilledWhole(image, {});
    ram.keepStartContents();
    image.assign(100, 0xAB);
    ram.reloadStartContents();
    for (size_t i = 0; i < 50; ++i)
        expect[i] = 0xABAB;
    EXPECT_EQ(All(), expect);
}

TEST_F(RamFill, AnImageChangedBeforeTheFirstUseIsTheOnlyOneSeen) {
    ram.keepStartContents();
    image.assign(100, 0xAB);
    ram.reloadStartContents();
    EXPECT_EQ(All(), FilledWhole(image, {}));
}

} // namespace

namespace {

// The default system image is made in part for the blocks before its trailer: those parts
// are the whole image's bytes, and a device's RAM holds the whole image from its base.
TEST(DefaultImageInRam, ItsStartIsTheWholeImagesStart) {
    const sim::flash::Bytes whole = sim::flash::DefaultImage();
    ASSERT_EQ(whole.size(), sim::flash::kImageMax);
    for (size_t n : {size_t{0}, size_t{32}, size_t{33}, size_t{0x10000}, size_t{0xEFFFF},
                     sim::flash::kDefaultImagePrefixMax}) {
        SCOPED_TRACE(n);
        sim::flash::Bytes start = sim::flash::DefaultImagePrefix(n);
        ASSERT_GE(start.size(), std::min<size_t>(n, 32));
        EXPECT_TRUE(std::equal(start.begin(), start.end(), whole.begin()));
    }
    sim::Device dev;
    EXPECT_EQ(dev.ram.read16(Ram::kBase + 16), whole[16] | whole[17] << 8); // the header first
    std::vector<uint16_t> ram = dev.ram.snapshot(Ram::kBase, sim::flash::kImageMax);
    for (size_t i = 0; i < whole.size(); i += 2)
        ASSERT_EQ(ram[i / 2], whole[i] | whole[i + 1] << 8) << i;
}

} // namespace
