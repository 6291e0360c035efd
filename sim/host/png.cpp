// PNG writing and reading with libpng.
#include "host/png.h"

#include <png.h>

#include "models/lcd.h"

namespace sim {

namespace {

// 0xRRGGBB pixels as the three bytes a row of an RGB picture holds. A report keeps a screen
// of every step: plain pointers here.
std::vector<uint8_t> ToRgb(const std::vector<uint32_t> &pixels) {
    // Sized once, then filled through a pointer that moves three bytes for each pixel. The casts
    // keep only the low eight bits: 0x336699 gives 0x33, then 0x3366 cut to 0x66, then 0x99.
    std::vector<uint8_t> rgb(pixels.size() * 3);
    uint8_t *to = rgb.data();
    for (const uint32_t *p = pixels.data(), *end = p + pixels.size(); p != end; ++p, to += 3) {
        to[0] = static_cast<uint8_t>(*p >> 16);
        to[1] = static_cast<uint8_t>(*p >> 8);
        to[2] = static_cast<uint8_t>(*p);
    }
    return rgb;
}

// Zeroing leaves libpng's own fields empty; the version has to be set, as libpng refuses a
// structure without it. The format must agree with the three bytes a pixel that ToRgb makes.
png_image RgbImage(int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    return image;
}

// The signs are tested first, since a negative size cast to size_t would become huge. The size
// match matters because libpng gets a bare pointer and reads width * height * 3 bytes from it.
bool IsPicture(int width, int height, const std::vector<uint32_t> &pixels) {
    return width > 0 && height > 0 && pixels.size() == size_t(width) * size_t(height);
}

} // namespace

std::string WritePng(const std::string &path, int width, int height,
                     const std::vector<uint32_t> &pixels) {
    if (!IsPicture(width, height, pixels)) return "no picture to write to " + path;
    png_image image = RgbImage(width, height);
    std::vector<uint8_t> rgb = ToRgb(pixels);
    // The first 0 says the samples are already 8-bit; the second lets libpng work out the row
    // length, as the rows have no padding.
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr))
        return "cannot write " + path + ": " + image.message;
    return {};
}

std::string WriteScreenshot(const std::string &path, const Lcd &lcd) {
    return WritePng(path, lcd.width(), lcd.height(), lcd.visiblePixels());
}

std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint32_t> &pixels) {
    if (!IsPicture(width, height, pixels)) return {};
    png_image image = RgbImage(width, height);
    std::vector<uint8_t> rgb = ToRgb(pixels);
    // One compression into a buffer of the largest size the image can take, not a sizing
    // pass and a second one.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    std::vector<uint8_t> out(size);
    // size goes in as the room in the buffer and comes back as the bytes used, which the resize
    // then cuts to.
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
}

std::string ReadPng(const std::string &path, int *width, int *height,
                    std::vector<uint32_t> *pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return "cannot read " + path;
    // Set between the two calls: the first fills in the file's own format, and both PNG_IMAGE_SIZE
    // and the decoding go by this field. With RGB each pixel takes three bytes, whatever the file
    // holds.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> buf(PNG_IMAGE_SIZE(image));
    // The caller's outputs are written only after this succeeds, so a failed read leaves them as
    // they were.
    if (!png_image_finish_read(&image, nullptr, buf.data(), 0, nullptr)) {
        png_image_free(&image);
        return "cannot decode " + path;
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    pixels->resize(static_cast<size_t>(*width) * *height);
    // The reverse of ToRgb: 0x33, 0x66, 0x99 become 0x336699 with a zero top byte.
    for (size_t i = 0; i < pixels->size(); ++i)
        (*pixels)[i] =
            static_cast<uint32_t>(buf[i * 3]) << 16 | buf[i * 3 + 1] << 8 | buf[i * 3 + 2];
    return {};
}

} // namespace sim
