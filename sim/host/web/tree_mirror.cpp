// A tree mirrored entry by entry, each file read whole (a state folder's files are small).
#include "host/web/tree_mirror.h"

#include <map>
#include <vector>

#include "core/host_folders.h"

namespace sim {

namespace {

using Bytes = std::vector<uint8_t>;

FileResult ReadWhole(HostFiles &files, const std::string &path, Bytes *out) {
    FileHandle h(files, files.open(path, kOpenRead, 0));
    if (!h.ok()) return h.result();
    out->clear();
    return ReadToEnd(files, h.get(), out);
}

FileResult WriteWhole(HostFiles &files, const std::string &path, const Bytes &bytes) {
    FileHandle h(files, files.open(path, kOpenWrite | kOpenCreate | kOpenTruncate, 0644));
    if (!h.ok()) return h.result();
    // Opening has already cut the file to nothing, so an empty file is done here.
    if (bytes.empty()) return {0, 0};
    return files.write(h.get(), bytes.data(), bytes.size());
}

// A file of `to` gets `from`'s bytes unless it has them already.
FileResult MirrorFile(HostFiles &fromFiles, const std::string &from, const FileInfo *now,
                      HostFiles &toFiles, const std::string &to) {
    Bytes want, have;
    // The source is read before the target is opened for writing, so a source that can't be read
    // leaves the target as it was.
    if (FileResult r = ReadWhole(fromFiles, from, &want); !r.ok()) return r;
    // The size is compared first to spare reading a target that must differ. A target that can't
    // be read is no error here; it is simply written anew.
    if (now && now->kind == FileKind::Regular && now->size == want.size() &&
        ReadWhole(toFiles, to, &have).ok() && have == want)
        return {0, 0};
    return WriteWhole(toFiles, to, want);
}

} // namespace

FileResult MirrorTree(HostFiles &fromFiles, const std::string &from, HostFiles &toFiles,
                      const std::string &to) {
    std::vector<FolderEntry> wanted, present;
    // Listed before anything in the target is touched: if from is missing, the call fails without
    // emptying to. A later failure stops the work half done, and another run carries on from what
    // is there.
    if (FileResult r = fromFiles.list(from, &wanted); !r.ok()) return r;
    if (FileResult r = MakeFolders(toFiles, to); !r.ok()) return r;
    if (FileResult r = toFiles.list(to, &present); !r.ok()) return r;
    std::map<std::string, FileKind> wantedKinds;
    // Entries of other kinds are not copied, and a target entry of the same name is removed as
    // unwanted.
    for (const FolderEntry &e : wanted)
        if (e.info.kind == FileKind::Regular || e.info.kind == FileKind::Folder)
            wantedKinds[e.name] = e.info.kind;
    std::map<std::string, FileInfo> kept;
    for (const FolderEntry &e : present) {
        auto w = wantedKinds.find(e.name);
        // The kind must match too: where the source has a file "a" and the target a folder "a",
        // the folder is removed with its contents to make way.
        if (w != wantedKinds.end() && w->second == e.info.kind) {
            kept[e.name] = e.info;
            continue;
        }
        if (FileResult r = RemoveTree(toFiles, to + "/" + e.name); !r.ok()) return r;
    }
    for (const auto &[name, kind] : wantedKinds) {
        auto k = kept.find(name);
        // Null tells MirrorFile there is nothing to compare with, so it writes at once.
        const FileInfo *now = k == kept.end() ? nullptr : &k->second;
        FileResult r =
            kind == FileKind::Folder
                ? MirrorTree(fromFiles, from + "/" + name, toFiles, to + "/" + name)
                : MirrorFile(fromFiles, from + "/" + name, now, toFiles, to + "/" + name);
        if (!r.ok()) return r;
    }
    return {0, 0};
}

} // namespace sim
