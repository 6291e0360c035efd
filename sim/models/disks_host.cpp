// The host side of the disks: listings and whole-file reads and writes by drive.
#include "models/disks.h"

#include <cstring>

#include "core/host.h"
#include "core/host_folders.h"
#include "models/disk_help.h"

namespace sim {

namespace fs = std::filesystem;
using namespace disk_help;

// --- host side ---

std::vector<DiskEntry> Disks::list(int16_t drive, std::string *error) {
    std::vector<DiskEntry> out;
    // root() reports its own error, so only the missing drive needs a message below.
    fs::path top = exists(drive) ? root(drive, error) : fs::path();
    if (top.empty()) {
        if (!exists(drive)) Fail(error, "no drive " + std::to_string(drive));
        return out;
    }
    HostFiles &files = CurrentHost().files();
    // A std::function, because the lambda calls itself by name for each subfolder. A folder's
    // entry comes before those of its contents.
    std::function<void(const fs::path &, const std::string &)> walk =
        [&](const fs::path &dir, const std::string &prefix) {
            std::vector<FolderEntry> entries;
            files.list(dir.string(), &entries);
            // Sorting each folder makes the result independent of the order in which the host
            // lists it.
            std::sort(entries.begin(), entries.end(),
                      [](const auto &a, const auto &b) { return LessDiskName(a.name, b.name); });
            for (const FolderEntry &e : entries) {
                // The marker is hidden only at the top, where the prefix is empty; the same name
                // in a subfolder is listed.
                if (prefix.empty() && e.name == kDiskMarker) continue;
                // Paths start at the root and carry no drive letter: "\DIR", then "\DIR\A.TXT".
                std::string path = prefix + "\\" + e.name;
                if (e.info.kind == FileKind::Folder) {
                    out.push_back(DiskEntry{path, 0, true});
                    walk(dir / e.name, path);
                } else if (e.info.kind == FileKind::Regular) {
                    out.push_back(DiskEntry{path, e.info.size, false});
                }
            }
        };
    walk(top, "");
    return out;
}

namespace {
std::string OnDrive(char l, const std::string &path) {
    // Roots the path, so that the drive's current folder plays no part: on D, "DIR\A.TXT" becomes
    // "D:\DIR\A.TXT", "\A.TXT" becomes "D:\A.TXT" and an empty path "D:\".
    return std::string(1, l) + ":" + (path.empty() || !IsSeparator(path[0]) ? "\\" : "") + path;
}
} // namespace

std::optional<std::vector<uint8_t>> Disks::readFile(int16_t drive, const std::string &path,
                                                    std::string *error) {
    Resolved r;
    if (!exists(drive)) {
        Fail(error, "no drive " + std::to_string(drive));
        return std::nullopt;
    }
    if (!resolve(OnDrive(letter(drive), path), &r, error)) return std::nullopt;
    if (!r.exists || !IsFileAt(r.host)) {
        Fail(error, "disk " + std::string(1, letter(drive)) + ": has no file " + path);
        return std::nullopt;
    }
    HostFiles &files = CurrentHost().files();
    FileHandle in(files, files.open(r.host.string(), kOpenRead | kOpenNoFollow));
    std::vector<uint8_t> data;
    // A failed open hands its result on as n, so it ends in the same error as a failed read.
    FileResult n = in.ok() ? ReadToEnd(files, in.get(), &data) : in.result();
    if (!n.ok()) {
        Fail(error, "cannot read " + r.host.string());
        return std::nullopt;
    }
    return data;
}

// Returns an empty string on success, otherwise the error text. Unlike open() and write(), it
// consults neither writable() nor sizeLimit(), and the card write fault does not apply.
std::string Disks::writeFile(int16_t drive, const std::string &path,
                             const std::vector<uint8_t> &data) {
    if (!exists(drive)) return "no drive " + std::to_string(drive);
    Resolved r;
    std::string error;
    if (!resolve(OnDrive(letter(drive), path), &r, &error)) return error;
    // A path that resolves to the root has no parts, and so no file name to write to.
    if (r.parts.empty()) return "'" + path + "' names no file";
    if (FileResult made = MakeFolders(CurrentHost().files(), r.host.parent_path().string());
        !made.ok())
        return "cannot create the folder of " + r.host.string() + ": " + std::strerror(made.error);
    if (r.exists && !IsFileAt(r.host)) return r.host.string() + " is not a file";
    // Must come before the open, which cuts the file to nothing: a program's reader may still have
    // it mapped, and touching mapped pages past a file's new end raises a signal.
    unmapReaders(r.host);
    HostFiles &files = CurrentHost().files();
    FileResult opened =
        files.open(r.host.string(), kOpenWrite | kOpenCreate | kOpenTruncate | kOpenNoFollow);
    if (!opened.ok()) return "cannot write " + r.host.string();
    int fd = static_cast<int>(opened.value);
    bool written = files.write(fd, data.data(), data.size()).ok();
    // The close comes first in the test so that it also runs after a failed write; a failed close
    // counts as a failed write.
    if (!files.close(fd).ok() || !written) return "cannot write " + r.host.string();
    // Stamped after the last write, which would otherwise leave the host's time on the file.
    stamp(r.host);
    return {};
}

std::string Disks::seedFile(int16_t drive, const std::string &path,
                            const std::vector<uint8_t> &data) {
    if (!exists(drive)) return "no drive " + std::to_string(drive);
    Resolved r;
    std::string error;
    if (!resolve(OnDrive(letter(drive), path), &r, &error)) return error;
    // Whatever exists at the path stays as it is and counts as success, so seeding again does not
    // undo the program's changes.
    return r.exists ? std::string() : writeFile(drive, path, data);
}

} // namespace sim
