// Small path and folder helpers shared by the files that implement Disks.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "disk/disk_names.h"

namespace sim::disk_help {

inline bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

inline bool IsLink(const std::filesystem::path &p) {
    std::error_code ec;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(p, ec));
}

inline void Fail(std::string *error, const std::string &why) {
    if (error) *error = why;
}

// Empties a folder without following links inside it; a disk's marker stays.
inline bool ClearFolder(const std::filesystem::path &dir) {
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(dir, ec)) {
        if (e.path().filename() == kDiskMarker) continue;
        std::error_code rc;
        std::filesystem::remove_all(e.path(), rc);
        if (rc) return false;
    }
    return !ec;
}

} // namespace sim::disk_help
