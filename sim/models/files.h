// The device's disks and folders as the find and folder calls see them. The simulator's
// disks (models/disks.h) plug in here; tests may plug in a double.
#pragma once

#include <cstdint>
#include <string>

#include "platform/records.h"

namespace sim {

class FileSystem {
  public:
    virtual ~FileSystem() = default;
    virtual int16_t getDisk() = 0;
    virtual int16_t setDisk(int16_t drive) = 0;         // -1 on failure
    virtual int16_t chdir(const std::string &path) = 0; // 0 or -1
    virtual std::string curdir(int16_t drive) = 0;      // path from the root
    virtual int32_t findFirst(const std::string &pattern, uint16_t attrib, DgFindData *fd) = 0;
    virtual int16_t findNext(int32_t handle, DgFindData *fd) = 0; // 0 or -1
    virtual int16_t findClose(int32_t handle) = 0;
};

} // namespace sim
