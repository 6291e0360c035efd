// Reading and writing the state folder's files.
#include "core/state_files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/host.h"
#include "core/host_folders.h"

namespace sim {

namespace {

// 64 MiB, or 67108864 bytes.
constexpr size_t kMaxStateFile = 64u << 20; // far above any model's file

std::string Errno(const std::string &what, const std::string &path, int error) {
    return "cannot " + what + " " + path + ": " + std::strerror(error);
}

// The words fit after "is" in a message. A regular file would fall to the default too, so callers
// rule that kind out first.
const char *KindOf(FileKind kind) {
    switch (kind) {
    case FileKind::Folder:
        return "a folder";
    case FileKind::Fifo:
        return "a FIFO";
    case FileKind::Device:
        return "a device";
    case FileKind::Socket:
        return "a socket";
    default:
        return "not a regular file";
    }
}

// Owner permission bits count as well as access(): root may write a file marked read-only,
// yet the user who marked it means it to be kept.
bool Writable(HostFiles &files, const std::string &path, const FileInfo &info) {
    return files.access(path, kMayWrite).ok() && (info.mode & 0200) != 0;
}

} // namespace

ReadResult ReadStateFile(const std::string &path, std::string *data, std::string *err) {
    HostFiles &files = CurrentHost().files();
    // Non-blocking: opening a FIFO must not wait for a writer; the type is checked on the
    // open file so that it cannot change between the check and the read.
    FileHandle h(files, files.open(path, kOpenRead | kOpenNonBlock));
    if (!h.ok()) {
        // Only ENOENT counts as missing, and err stays untouched then. Other open errors are
        // failures, so that an unreadable file is not taken for a fresh start.
        if (h.error() == ENOENT) return ReadResult::Missing;
        *err = Errno("open", path, h.error());
        return ReadResult::Failed;
    }
    FileInfo info;
    if (FileResult r = files.info(h.get(), &info); !r.ok()) {
        *err = Errno("examine", path, r.error);
        return ReadResult::Failed;
    }
    if (info.kind != FileKind::Regular) {
        *err = path + " is " + KindOf(info.kind) + ", not a file of the device's state";
        return ReadResult::Failed;
    }
    // Refuses by the reported size before anything is read; the loop below checks again because
    // the file may grow meanwhile.
    if (info.size > kMaxStateFile) {
        *err = path + " is too large (" + std::to_string(info.size) + " bytes)";
        return ReadResult::Failed;
    }
    // The earlier refusals leave data as it was, but a failure from here on can leave part of the
    // file in it.
    data->clear();
    char buf[65536];
    for (;;) {
        FileResult n = files.read(h.get(), buf, sizeof buf);
        if (!n.ok()) {
            *err = Errno("read", path, n.error);
            return ReadResult::Failed;
        }
        // A read may give less than the buffer holds; only zero bytes means the end.
        if (n.value == 0) break;
        data->append(buf, static_cast<size_t>(n.value));
        if (data->size() > kMaxStateFile) {
            *err = path + " is too large";
            return ReadResult::Failed;
        }
    }
    return ReadResult::Read;
}

std::string LoadFixedStateFile(const std::string &path, const char *what, void *out, size_t size) {
    std::string data, err;
    ReadResult r = ReadStateFile(path, &data, &err);
    // A missing file is success: out keeps the values the caller put there.
    if (r == ReadResult::Missing) return {};
    if (r == ReadResult::Failed) return err;
    // The size must match exactly, since the bytes are copied raw into out. The copy comes after
    // all checks, so out is either filled whole or untouched.
    if (data.size() != size)
        return path + ": " + what + " is " + std::to_string(size) + " bytes, this file has " +
               std::to_string(data.size()) + " (remove it to start from the profile)";
    std::memcpy(out, data.data(), size);
    return {};
}

// The data goes to a temporary file beside the target, which is then renamed over it, so a failed
// write leaves the old file in place.
std::string WriteStateFile(const std::string &path, const std::string &data) {
    HostFiles &files = CurrentHost().files();
    std::string tmp = path + ".tmp";
    // Truncating discards what an interrupted run may have left under this name, and a symbolic
    // link there is not followed.
    FileHandle h(files, files.open(tmp, kOpenWrite | kOpenCreate | kOpenTruncate | kOpenNoFollow));
    if (!h.ok()) return Errno("create", tmp, h.error());
    FileResult w = files.write(h.get(), data.data(), data.size());
    // The content must reach the disk before the rename, else a crash could leave the new name on
    // incomplete data.
    if (w.ok()) w = files.sync(h.get());
    if (!w.ok()) {
        std::string e = Errno("write", tmp, w.error);
        files.remove(tmp);
        return e;
    }
    // Closing can still report a write error, so it is done by hand before the rename; release()
    // takes the handle from h so that it is not closed twice.
    if (FileResult c = files.close(h.release()); !c.ok()) return Errno("write", tmp, c.error);
    if (FileResult r = files.rename(tmp, path); !r.ok()) {
        std::string e = Errno("replace", path, r.error);
        files.remove(tmp);
        return e;
    }
    // The rename itself reaches the disk with the folder.
    std::string dir = std::filesystem::path(path).parent_path().string();
    // A bare file name has an empty parent path, which stands for the current folder.
    FileHandle folder(files, files.open(dir.empty() ? "." : dir, kOpenRead | kOpenFolder));
    // The result does not change the answer: the new content already stands under its name.
    if (folder.ok()) files.sync(folder.get());
    return {};
}

std::string CheckStateFolder(const std::string &dir, const std::vector<std::string> &names) {
    HostFiles &files = CurrentHost().files();
    const std::string fix = "\n  (choose another folder with --state DIR, or fix its permissions)";
    MakeFolders(files, dir); // what fails is told below
    FileInfo info;
    if (FileResult r = files.pathInfo(dir, &info, true); !r.ok())
        return Errno("create the state folder", dir, r.error) + fix;
    if (info.kind != FileKind::Folder)
        return "the state folder " + dir + " is " + KindOf(info.kind) + fix;
    // All three owner bits must be set as well: mode 0500 gives 0500 after the mask, not 0700, and
    // is refused even where access() would allow it.
    if (!files.access(dir, kMayRead | kMayWrite | kMaySearch).ok() || (info.mode & 0700) != 0700)
        return "the state folder " + dir + " is not readable, writable and searchable" + fix;
    for (const std::string &name : names) {
        std::string path = (std::filesystem::path(dir) / name).string();
        FileInfo file;
        if (FileResult r = files.pathInfo(path, &file, true); !r.ok()) {
            // A file not there yet is fine, since WriteStateFile creates it.
            if (r.error == ENOENT) continue;
            return Errno("examine", path, r.error) + fix;
        }
        if (file.kind != FileKind::Regular)
            return path + " is " + KindOf(file.kind) + "; remove it or choose another folder";
        // Asked before the run because renaming over a file needs write permission on the folder,
        // not on the file, so a read-only mark alone would not keep it.
        if (!Writable(files, path, file))
            return path + " is read-only: the run would replace it" +
                   "\n  (make it writable, or choose another folder with --state DIR)";
    }
    return {};
}

int LockStateFolder(const std::string &dir, std::string *why) {
    HostFiles &files = CurrentHost().files();
    std::string path = (std::filesystem::path(dir) / "dgsim.lock").string();
    // Opened without truncation: until the lock is held, the text inside may belong to another
    // running process.
    FileHandle h(files, files.open(path, kOpenRead | kOpenWrite | kOpenCreate | kOpenNoFollow));
    if (!h.ok()) {
        *why = Errno("open the lock", path, h.error());
        return -1;
    }
    // Stays 0 when the holder is not known, and the message then says "another process".
    long holder = 0;
    if (!files.lock(h.get(), &holder).ok()) {
        std::string who =
            holder > 0 ? "dgsim process " + std::to_string(holder) : std::string("another process");
        *why = "the state folder " + dir + " is in use by " + who + " (its lock " + path +
               ")\n  (stop that run, or give another folder with "
               "--state DIR)";
        return -1;
    }
    std::string pid = std::to_string(CurrentHost().processId()) + "\n";
    // The old text is cut first, else "77" written over "12345" would leave stray digits behind.
    // Errors are ignored because the lock, not this text, keeps others out.
    if (files.truncate(h.get(), 0).ok()) (void)files.write(h.get(), pid.data(), pid.size());
    // The handle goes to the caller still open, as closing it would give up the lock.
    return h.release();
}

} // namespace sim
