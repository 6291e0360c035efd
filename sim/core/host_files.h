// The files part of the host's services: what the state folder, the disks, card images and
// mapped reads ask of the machine's file system. Plain records and integer handles; each
// call says whether it worked and, when not, the errno of the failure. Nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

enum class FileKind : uint8_t { Missing, Regular, Folder, Link, Fifo, Device, Socket, Other };

struct FileInfo {
    FileKind kind = FileKind::Missing;
    uint64_t size = 0;
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;
    uint32_t mode = 0; // permission bits (07777)
    uint64_t device = 0;
    uint64_t inode = 0;
    bool ownedByUser = false; // the owner is the user this process runs as
};

// value: a handle, a byte count or a position (>= 0); -1 with error (an errno) on failure.
struct FileResult {
    int64_t value = -1;
    int error = 0;
    [[nodiscard]] bool ok() const { return value >= 0; }
};

enum OpenFlag : unsigned {
    kOpenRead = 1u << 0,
    kOpenWrite = 1u << 1,
    kOpenCreate = 1u << 2,
    kOpenTruncate = 1u << 3,
    kOpenAppend = 1u << 4,
    kOpenNoFollow = 1u << 5, // a link at the path is refused, not followed
    kOpenNonBlock = 1u << 6, // a FIFO or device does not wait
    kOpenFolder = 1u << 7,   // the path must be a folder (opened to flush it)
};

enum class Whence : uint8_t { Start, Current, End };

enum AccessFlag : unsigned { kMayRead = 1u << 0, kMayWrite = 1u << 1, kMaySearch = 1u << 2 };

struct FolderEntry {
    std::string name;
    FileInfo info; // of the entry itself: a link is a Link
};

// A file's bytes mapped for reading; data is null when the host cannot map.
struct FileMapping {
    const uint8_t *data = nullptr;
    size_t size = 0;
};

class HostFiles {
  public:
    virtual ~HostFiles() = default;
    // Handles are closed by close(); none is inherited by programs the host runs.
    virtual FileResult open(const std::string &path, unsigned flags, uint32_t mode = 0644) = 0;
    virtual FileResult close(int handle) = 0;
    // Reads and writes go on after an interruption; write writes all or fails.
    virtual FileResult read(int handle, void *buf, size_t n) = 0;
    virtual FileResult readAt(int handle, void *buf, size_t n, uint64_t at) = 0;
    virtual FileResult write(int handle, const void *buf, size_t n) = 0;
    virtual FileResult seek(int handle, int64_t offset, Whence whence) = 0; // the new position
    virtual FileResult truncate(int handle, uint64_t size) = 0;
    virtual FileResult sync(int handle) = 0; // the file's bytes are on the disk
    virtual FileResult setMode(int handle, uint32_t mode) = 0;
    virtual FileResult info(int handle, FileInfo *out) = 0;
    // Of the path; a link is followed unless followLinks is false. A missing path: error
    // ENOENT and kind Missing.
    virtual FileResult pathInfo(const std::string &path, FileInfo *out, bool followLinks) = 0;
    virtual FileResult access(const std::string &path, unsigned what) = 0; // AccessFlag bits
    virtual FileResult rename(const std::string &from, const std::string &to) = 0;
    virtual FileResult remove(const std::string &path) = 0; // a file
    // As mkdir and rmdir: the parent must be there; a folder goes only when empty.
    virtual FileResult makeFolder(const std::string &path, uint32_t mode = 0755) = 0;
    virtual FileResult removeFolder(const std::string &path) = 0;
    // The last access and change times, of the path itself (a link is not followed).
    virtual FileResult setTimes(const std::string &path, int64_t ns) = 0;
    // The entries of a folder, without "." and "..", in no order.
    virtual FileResult list(const std::string &folder, std::vector<FolderEntry> *out) = 0;
    // A new file or folder: the trailing XXXXXX of *pathTemplate becomes a fresh name. The
    // file's handle is the value (0 for a folder).
    virtual FileResult makeTempFile(std::string *pathTemplate) = 0;
    virtual FileResult makeTempFolder(std::string *pathTemplate) = 0;
    // A write lock on the whole file, held until its handle closes or the process ends. When
    // another process holds it: error EAGAIN (or EACCES) and *holder its process id (0 when
    // it cannot be told).
    virtual FileResult lock(int handle, long *holder) = 0;
    // The first size bytes of the file for reading; a host that cannot map gives none, and
    // readers read instead.
    virtual FileMapping map(int handle, size_t size) = 0;
    virtual void unmap(FileMapping mapping) = 0;
};

// A handle of the host's files, closed when it goes (unless released).
class FileHandle {
  public:
    FileHandle(HostFiles &files, FileResult opened) : files_(files), opened_(opened) {}
    ~FileHandle() {
        if (opened_.ok()) files_.close(get());
    }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    [[nodiscard]] bool ok() const { return opened_.ok(); }
    [[nodiscard]] int error() const { return opened_.error; }
    [[nodiscard]] const FileResult &result() const { return opened_; }
    [[nodiscard]] int get() const { return static_cast<int>(opened_.value); }
    int release() {
        int h = get();
        opened_ = {};
        return h;
    }

  private:
    HostFiles &files_;
    FileResult opened_;
};

} // namespace sim
