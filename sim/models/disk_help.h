// Small path and folder helpers shared by the files that implement Disks. The disks' folders
// are reached through the host's files, so that a host may keep them where it likes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/host_folders.h"
#include "disk/disk_names.h"

namespace sim::disk_help {

inline bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

inline bool IsLink(const std::filesystem::path &p) {
    return IsLinkPath(CurrentHost().files(), p.string());
}

inline bool IsFolderAt(const std::filesystem::path &p) {
    return IsFolder(CurrentHost().files(), p.string());
}

// A regular file, a link to one counting.
inline bool IsFileAt(const std::filesystem::path &p) {
    FileInfo info;
    return CurrentHost().files().pathInfo(p.string(), &info, true).ok() &&
           info.kind == FileKind::Regular;
}

inline bool MakeFoldersAt(const std::filesystem::path &p) {
    return MakeFolders(CurrentHost().files(), p.string()).ok();
}

inline bool RemoveAll(const std::filesystem::path &p) {
    return RemoveTree(CurrentHost().files(), p.string()).ok();
}

// The sizes of the regular files in a folder and its folders; links are not followed.
inline uint64_t FileBytesUnder(const std::filesystem::path &dir) {
    std::vector<FolderEntry> entries;
    CurrentHost().files().list(dir.string(), &entries);
    uint64_t bytes = 0;
    for (const FolderEntry &e : entries) {
        if (e.info.kind == FileKind::Regular) bytes += e.info.size;
        if (e.info.kind == FileKind::Folder) bytes += FileBytesUnder(dir / e.name);
    }
    return bytes;
}

inline void Fail(std::string *error, const std::string &why) {
    if (error) *error = why;
}

// Empties a folder without following links inside it; a disk's marker stays.
inline bool ClearFolder(const std::filesystem::path &dir) {
    HostFiles &files = CurrentHost().files();
    std::vector<FolderEntry> entries;
    if (!files.list(dir.string(), &entries).ok()) return false;
    for (const FolderEntry &e : entries) {
        if (e.name == kDiskMarker) continue;
        if (!RemoveTree(files, (dir / e.name).string()).ok()) return false;
    }
    return true;
}

} // namespace sim::disk_help
