/*
 * Recursive folder work, path tests and a read loop, built from single HostFiles calls. The first
 * failure ends the work and is returned with its errno, so a tree can be left half made or half
 * removed.
 */
#include "core/host_folders.h"

#include <cerrno>
#include <vector>

namespace sim {

FileResult MakeFolders(HostFiles &files, const std::string &path) {
    if (IsFolder(files, path)) return {0, 0};
    size_t slash = path.find_last_of('/');
    // Skips doubled slashes, so the parent of a//b is a.
    while (slash != std::string::npos && slash > 0 && path[slash - 1] == '/')
        --slash;
    if (slash != std::string::npos && slash > 0) {
        if (FileResult r = MakeFolders(files, path.substr(0, slash)); !r.ok()) return r;
    }
    FileResult r = files.makeFolder(path, 0755);
    // The folder can appear after the first test: another process made it, or the path was a/b/
    // and the recursion just made a/b.
    if (!r.ok() && r.error == EEXIST && IsFolder(files, path)) return {0, 0};
    return r;
}

FileResult RemoveTree(HostFiles &files, const std::string &path) {
    FileInfo info;
    FileResult r = files.pathInfo(path, &info, false);
    if (!r.ok()) return r.error == ENOENT ? FileResult{0, 0} : r;
    if (info.kind != FileKind::Folder) return files.remove(path);
    std::vector<FolderEntry> entries;
    if (r = files.list(path, &entries); !r.ok()) return r;
    for (const FolderEntry &e : entries)
        if (r = RemoveTree(files, path + "/" + e.name); !r.ok()) return r;
    return files.removeFolder(path);
}

bool IsFolder(HostFiles &files, const std::string &path) {
    FileInfo info;
    return files.pathInfo(path, &info, true).ok() && info.kind == FileKind::Folder;
}

bool IsLinkPath(HostFiles &files, const std::string &path) {
    FileInfo info;
    return files.pathInfo(path, &info, false).ok() && info.kind == FileKind::Link;
}

FileResult ReadToEnd(HostFiles &files, int handle, std::vector<uint8_t> *out) {
    uint8_t buf[65536];
    for (;;) {
        FileResult n = files.read(handle, buf, sizeof buf);
        // Zero bytes means the end; bytes appended before a failed read stay in *out.
        if (n.value <= 0) return n.ok() ? FileResult{0, 0} : n;
        out->insert(out->end(), buf, buf + n.value);
    }
}

} // namespace sim
