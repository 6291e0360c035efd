// tpfwgen: writes the touch-panel controller's firmware image that the diagnostics carry
// (app/main/tp_fw.bin), 16,384 bytes, the same on every run:
//   bytes 0..3   "TPFW"
//   bytes 4..5   firmware version, little-endian (0x0120: 1.20)
//   bytes 6..7   image length in KiB, little-endian (16)
//   bytes 8..    the low byte of each step of the xorshift32 generator (13, 17, 5) from the
//                seed 0x7C3A91E5, standing in for the controller's program
// Usage: tpfwgen OUT.bin [--sum] (--sum also prints the 16-bit byte sum as 0xXXXX).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kImageSize = 0x4000;
constexpr uint16_t kVersion = 0x0120;
constexpr uint32_t kSeed = 0x7C3A91E5;

std::vector<uint8_t> MakeImage() {
    std::vector<uint8_t> image(kImageSize);
    std::memcpy(image.data(), "TPFW", 4);
    image[4] = kVersion & 0xFF;
    image[5] = kVersion >> 8;
    image[6] = kImageSize / 1024;
    image[7] = 0;
    uint32_t x = kSeed;
    for (size_t i = 8; i < kImageSize; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        image[i] = static_cast<uint8_t>(x);
    }
    return image;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--sum") != 0)) {
        std::fprintf(stderr, "usage: tpfwgen OUT.bin [--sum]\n");
        return 2;
    }
    std::vector<uint8_t> image = MakeImage();
    std::FILE *f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(image.data(), 1, image.size(), f) != image.size() || std::fclose(f)) {
        std::fprintf(stderr, "tpfwgen: cannot write %s\n", argv[1]);
        return 1;
    }
    if (argc == 3) {
        uint16_t sum = 0;
        for (uint8_t b : image)
            sum = static_cast<uint16_t>(sum + b);
        std::printf("0x%04X\n", sum);
    }
    return 0;
}
