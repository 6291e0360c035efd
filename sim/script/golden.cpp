// Golden screen comparison and difference images.
#include "script/golden.h"

#include <cstdint>
#include <filesystem>
#include <vector>

#include "host/png.h"
#include "models/lcd.h"

namespace sim {

namespace fs = std::filesystem;

namespace {

// Black becomes 0xC0 and white 0xC0 + 255 / 4 = 0xFF in all three channels, so a faded pixel is a
// grey and cannot be mistaken for the red of a difference.
uint32_t Faded(uint32_t p) {
    uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    uint32_t grey = (r + g + b) / 3;
    uint32_t light = 0xC0 + grey / 4; // a pale grey keeps the layout readable
    return light << 16 | light << 8 | light;
}

} // namespace

std::string CompareWithGolden(const Lcd &lcd, const std::string &goldenPath, long long tolerance,
                              const std::string &diffPath, bool update) {
    std::vector<uint32_t> seen = lcd.visiblePixels();
    // Updating returns before anything is compared, so the tolerance and the difference path play
    // no part in it.
    if (update) {
        std::error_code ec;
        fs::path parent = fs::path(goldenPath).parent_path();
        if (!parent.empty()) fs::create_directories(parent, ec);
        return WritePng(goldenPath, lcd.width(), lcd.height(), seen);
    }
    // With an error code, the file system calls report trouble without throwing; a path that
    // cannot be examined counts as missing.
    std::error_code ec;
    if (!fs::is_regular_file(goldenPath, ec))
        return "no golden screen " + goldenPath + " (write it with --update-goldens)";
    int w = 0, h = 0;
    std::vector<uint32_t> golden;
    if (std::string e = ReadPng(goldenPath, &w, &h, &golden); !e.empty()) return e;
    // This must come before the loop, which uses one index for both images.
    if (w != lcd.width() || h != lcd.height())
        return "the golden screen " + goldenPath + " is " + std::to_string(w) + "x" +
               std::to_string(h) + ", the screen " + std::to_string(lcd.width()) + "x" +
               std::to_string(lcd.height());
    std::vector<uint32_t> diff(seen.size());
    long long differing = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        bool same = seen[i] == golden[i];
        // Counts pixels, not how far their colours are apart: a slight change of shade weighs as
        // much as black against white.
        differing += same ? 0 : 1;
        diff[i] = same ? Faded(seen[i]) : 0xFF0000;
    }
    // The limit itself passes: with a tolerance of 5, five differing pixels are accepted and no
    // image is written.
    if (differing <= tolerance) return {};
    fs::path diffFolder = fs::path(diffPath).parent_path();
    if (!diffFolder.empty()) fs::create_directories(diffFolder, ec);
    // If the image cannot be written, that error takes its place in the message and the mismatch
    // is still reported.
    std::string where = WritePng(diffPath, w, h, diff);
    return std::to_string(differing) + " pixels differ from " + goldenPath +
           (where.empty() ? " (difference image: " + diffPath + ")" : " (" + where + ")");
}

} // namespace sim
