// Reading an image file of the flash (a boot area, a ROM, a payload) whole into memory: only
// a regular file (a FIFO or a device is refused without waiting on it), at most a given
// size, and in one read into its buffer. dgsim and dgflash read their images this way.
#pragma once

#include <cstdint>
#include <string>

#include "models/flash_image.h"

namespace sim::flash {

// No image of the device's flash comes near this; a larger file is not one.
constexpr uint64_t kMaxImageFile = uint64_t(1) << 30;

// Empty, or what is wrong, naming the file.
std::string ReadImageFile(const std::string &path, uint64_t maxBytes, Bytes *out);

} // namespace sim::flash
