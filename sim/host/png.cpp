// PNG writing and reading with libpng.
#include "host/png.h"

#include <png.h>

#include <cstdio>
#include <memory>

#include "models/lcd.h"

namespace sim {

std::string WritePng(const std::string &path, int width, int height,
                     const std::vector<uint32_t> &pixels) {
    std::unique_ptr<FILE, int (*)(FILE *)> f(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!f) return "cannot create " + path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return "out of memory writing " + path;
    }
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return "cannot write " + path;
    }
    png_init_io(png, f.get());
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            row[x * 3] = static_cast<png_byte>(p >> 16);
            row[x * 3 + 1] = static_cast<png_byte>(p >> 8);
            row[x * 3 + 2] = static_cast<png_byte>(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return {};
}

std::string WriteScreenshot(const std::string &path, const Lcd &lcd) {
    return WritePng(path, lcd.width(), lcd.height(), lcd.visiblePixels());
}

std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint32_t> &pixels) {
    // A report keeps a screen of every step: plain pointers here, and one compression into a
    // buffer of the largest size the image can take, not a sizing pass and a second one.
    std::vector<uint8_t> rgb(pixels.size() * 3);
    uint8_t *to = rgb.data();
    for (const uint32_t *p = pixels.data(), *end = p + pixels.size(); p != end; ++p, to += 3) {
        to[0] = static_cast<uint8_t>(*p >> 16);
        to[1] = static_cast<uint8_t>(*p >> 8);
        to[2] = static_cast<uint8_t>(*p);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
}

std::string ReadPng(const std::string &path, int *width, int *height,
                    std::vector<uint32_t> *pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return "cannot read " + path;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> buf(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, buf.data(), 0, nullptr)) {
        png_image_free(&image);
        return "cannot decode " + path;
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    pixels->resize(static_cast<size_t>(*width) * *height);
    for (size_t i = 0; i < pixels->size(); ++i)
        (*pixels)[i] =
            static_cast<uint32_t>(buf[i * 3]) << 16 | buf[i * 3 + 1] << 8 | buf[i * 3 + 2];
    return {};
}

} // namespace sim
