// PNG writing and reading with the stb single-header codecs, for builds without a libpng
// of their target (the simulator core cross-built for 32-bit ARM).
#include "host/png.h"

#include <cstdlib>
#include <memory>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "models/lcd.h"

namespace sim {

namespace {

// 0xRRGGBB pixels as the three bytes a row of an RGB picture holds.
std::vector<unsigned char> ToRgb(const std::vector<uint32_t> &pixels) {
    // Reserving the full size avoids regrowing during the pushes. Red goes first: 0x336699 is
    // stored as 0x33, 0x66, 0x99.
    std::vector<unsigned char> rgb;
    rgb.reserve(pixels.size() * 3);
    for (uint32_t p : pixels) {
        rgb.push_back(static_cast<unsigned char>(p >> 16));
        rgb.push_back(static_cast<unsigned char>(p >> 8));
        rgb.push_back(static_cast<unsigned char>(p));
    }
    return rgb;
}

} // namespace

std::string WritePng(const std::string &path, int width, int height,
                     const std::vector<uint32_t> &pixels) {
    // Has to pass before the encoder runs: stb takes a bare pointer and trusts the sizes given
    // with it. The product is taken in size_t, so it does not overflow int.
    if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height))
        return "no picture to write to " + path;
    std::vector<unsigned char> rgb = ToRgb(pixels);
    // Three channels, and rows that follow each other without padding: a width of 320 makes a row
    // of 960 bytes.
    if (!stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3))
        return "cannot write " + path;
    return {};
}

std::string WriteScreenshot(const std::string &path, const Lcd &lcd) {
    return WritePng(path, lcd.width(), lcd.height(), lcd.visiblePixels());
}

std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint32_t> &pixels) {
    std::vector<uint8_t> out;
    if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height)) return out;
    std::vector<unsigned char> rgb = ToRgb(pixels);
    // stb takes a plain function pointer, so the lambda captures nothing and gets the output
    // vector through context. Appending keeps the result right however many pieces the data comes
    // in.
    auto append = [](void *context, void *data, int size) {
        auto *bytes = static_cast<std::vector<uint8_t> *>(context);
        bytes->insert(bytes->end(), static_cast<uint8_t *>(data),
                      static_cast<uint8_t *>(data) + size);
    };
    // A failure drops whatever was appended, so that the caller sees empty and not half a picture.
    if (!stbi_write_png_to_func(append, &out, width, height, 3, rgb.data(), width * 3)) out.clear();
    return out;
}

std::string ReadPng(const std::string &path, int *width, int *height,
                    std::vector<uint32_t> *pixels) {
    int channels = 0;
    // The last argument asks for three channels whatever the file has; channels only receives the
    // file's own count. The deleter gives stb's buffer back on each return, and a null pointer
    // does not reach it.
    std::unique_ptr<unsigned char, void (*)(void *)> data(
        stbi_load(path.c_str(), width, height, &channels, 3), stbi_image_free);
    if (!data) return "cannot read " + path + " as a PNG";
    pixels->assign(size_t(*width) * size_t(*height), 0);
    const unsigned char *p = data.get();
    // p moves three bytes for each pixel and stays within the buffer because pixels was just sized
    // from the width and height stb reported.
    for (uint32_t &px : *pixels) {
        px = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        p += 3;
    }
    return {};
}

} // namespace sim
