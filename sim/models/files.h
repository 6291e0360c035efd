// The device's disks and folders as the find and folder calls see them. The simulator's
// own disks plug in here; tests may plug in a double. Until disks are fitted, the device
// answers every drive type from its profile and has no folders or files.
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

// No folders and no files: every listing is empty, every change of folder fails.
class NoFiles final : public FileSystem {
  public:
    int16_t getDisk() override { return disk_; }
    int16_t setDisk(int16_t drive) override {
        if (drive < 0 || drive > 2) return -1;
        disk_ = drive;
        return 0;
    }
    int16_t chdir(const std::string &) override { return -1; }
    std::string curdir(int16_t) override { return "\\"; }
    int32_t findFirst(const std::string &, uint16_t, DgFindData *) override { return -1; }
    int16_t findNext(int32_t, DgFindData *) override { return -1; }
    int16_t findClose(int32_t) override { return 0; }

  private:
    int16_t disk_ = 0;
};

} // namespace sim
