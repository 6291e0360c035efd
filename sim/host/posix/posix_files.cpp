// The POSIX calls behind the host's files.
// 64-bit sizes, offsets and inode numbers on a 32-bit build too: without them a folder's
// listing and a file's status fail (EOVERFLOW) on a file system with large inode numbers.
#define _FILE_OFFSET_BITS 64 // NOLINT: before the system's headers
#include "host/posix/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace sim {

namespace {

FileResult Done(int64_t value) {
    return {value, 0};
}

// Reads errno, so it has to run straight after the failing call, before another call can change
// it.
FileResult Failed() {
    return {-1, errno};
}

// Turns the POSIX convention into a FileResult: a negative value means errno holds the reason, and
// zero or more (a descriptor, a byte count, an offset) is passed on as the value.
FileResult Of(int64_t rc) {
    return rc < 0 ? Failed() : Done(rc);
}

// Link can come only from a status taken without following links, as in list or in pathInfo with
// followLinks off.
FileKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISDIR(mode)) return FileKind::Folder;
    if (S_ISLNK(mode)) return FileKind::Link;
    if (S_ISFIFO(mode)) return FileKind::Fifo;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::Device;
    if (S_ISSOCK(mode)) return FileKind::Socket;
    return FileKind::Other;
}

// Nanoseconds since 1970, held at the ends of int64 (years before 1678 or after 2262: any
// file can carry such a time).
int64_t Nanoseconds(const struct timespec &t) {
    // 9223372036 whole seconds fit in int64 as nanoseconds; one less, 9223372035, leaves room to
    // add tv_nsec without overflow.
    constexpr int64_t kMaxSeconds = INT64_MAX / 1000000000 - 1;
    int64_t seconds = t.tv_sec; // 32 bits in some builds
    if (seconds > kMaxSeconds) return INT64_MAX;
    if (seconds < -kMaxSeconds) return INT64_MIN;
    return seconds * 1000000000 + t.tv_nsec;
}

FileInfo InfoOf(const struct stat &st) {
    FileInfo i;
    i.kind = KindOf(st.st_mode);
    i.size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    i.mtimeNs = Nanoseconds(st.st_mtim);
    i.ctimeNs = Nanoseconds(st.st_ctim);
    // Keeps the permission, set-id and sticky bits and drops the file type: 0100644 becomes 0644.
    // The type is already in kind.
    i.mode = st.st_mode & 07777;
    i.device = st.st_dev;
    i.inode = st.st_ino;
    i.ownedByUser = st.st_uid == ::geteuid();
    return i;
}

// Access is one choice and not a set of bits, so read and write together need O_RDWR; with neither
// asked for, the file opens read-only. O_CLOEXEC is added in every case, so a program started
// later does not inherit the descriptor.
int OpenFlags(unsigned f) {
    int flags = (f & kOpenRead) && (f & kOpenWrite) ? O_RDWR
                : (f & kOpenWrite)                  ? O_WRONLY
                                                    : O_RDONLY;
    if (f & kOpenCreate) flags |= O_CREAT;
    if (f & kOpenTruncate) flags |= O_TRUNC;
    if (f & kOpenAppend) flags |= O_APPEND;
    if (f & kOpenNoFollow) flags |= O_NOFOLLOW;
    // O_NOCTTY keeps a terminal opened this way from becoming the process's controlling terminal.
    if (f & kOpenNonBlock) flags |= O_NONBLOCK | O_NOCTTY;
    if (f & kOpenFolder) flags |= O_DIRECTORY;
    return flags | O_CLOEXEC;
}

} // namespace

FileResult PosixFiles::open(const std::string &path, unsigned flags, uint32_t mode) {
    return Of(::open(path.c_str(), OpenFlags(flags), static_cast<mode_t>(mode)));
}

FileResult PosixFiles::close(int handle) {
    return Of(::close(handle));
}

// Repeats only when a signal interrupted the call before it read anything. The count may be less
// than n, and 0 means the end of the file.
FileResult PosixFiles::read(int handle, void *buf, size_t n) {
    for (;;) {
        ssize_t r = ::read(handle, buf, n);
        if (r < 0 && errno == EINTR) continue;
        return Of(r);
    }
}

// Like read, but pread takes the position as an argument and leaves the handle's own offset where
// it was.
FileResult PosixFiles::readAt(int handle, void *buf, size_t n, uint64_t at) {
    for (;;) {
        ssize_t r = ::pread(handle, buf, n, static_cast<off_t>(at));
        if (r < 0 && errno == EINTR) continue;
        return Of(r);
    }
}

// Goes on after short writes until all n bytes are out, so a success is always n. On a failure
// some bytes may already be in the file, and the result does not say how many.
FileResult PosixFiles::write(int handle, const void *buf, size_t n) {
    const char *p = static_cast<const char *>(buf);
    size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(handle, p + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return Failed();
        // No progress and no errno: reported as EIO, as trying again could loop for ever.
        if (w == 0) return {-1, EIO};
        done += static_cast<size_t>(w);
    }
    return Done(static_cast<int64_t>(done));
}

FileResult PosixFiles::seek(int handle, int64_t offset, Whence whence) {
    // Indexed by the value of Whence, so the enumerators have to stay in the order start, current,
    // end.
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    return Of(::lseek(handle, static_cast<off_t>(offset), kWhence[static_cast<int>(whence)]));
}

FileResult PosixFiles::truncate(int handle, uint64_t size) {
    return Of(::ftruncate(handle, static_cast<off_t>(size)));
}

FileResult PosixFiles::sync(int handle) {
    return Of(::fsync(handle));
}

FileResult PosixFiles::setMode(int handle, uint32_t mode) {
    return Of(::fchmod(handle, static_cast<mode_t>(mode)));
}

FileResult PosixFiles::info(int handle, FileInfo *out) {
    struct stat st {};
    if (::fstat(handle, &st) != 0) return Failed();
    *out = InfoOf(st);
    return Done(0);
}

// On failure *out is reset to a default FileInfo, unlike info, which leaves it alone.
FileResult PosixFiles::pathInfo(const std::string &path, FileInfo *out, bool followLinks) {
    struct stat st {};
    int rc = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc != 0) {
        *out = FileInfo{};
        return Failed();
    }
    *out = InfoOf(st);
    return Done(0);
}

FileResult PosixFiles::access(const std::string &path, unsigned what) {
    int mode = ((what & kMayRead) ? R_OK : 0) | ((what & kMayWrite) ? W_OK : 0) |
               ((what & kMaySearch) ? X_OK : 0);
    // With nothing asked for, mode is 0 and the call only tests that the path exists.
    return Of(::access(path.c_str(), mode ? mode : F_OK));
}

FileResult PosixFiles::rename(const std::string &from, const std::string &to) {
    return Of(::rename(from.c_str(), to.c_str()));
}

FileResult PosixFiles::remove(const std::string &path) {
    return Of(::unlink(path.c_str()));
}

FileResult PosixFiles::makeFolder(const std::string &path, uint32_t mode) {
    return Of(::mkdir(path.c_str(), static_cast<mode_t>(mode)));
}

FileResult PosixFiles::removeFolder(const std::string &path) {
    return Of(::rmdir(path.c_str()));
}

// Sets access and modification time alike, and on a link itself rather than its target. 1500000000
// ns splits into 1 s and 500000000 ns.
FileResult PosixFiles::setTimes(const std::string &path, int64_t ns) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(ns / 1000000000);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(ns % 1000000000);
    return Of(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW));
}

FileResult PosixFiles::list(const std::string &folder, std::vector<FolderEntry> *out) {
    out->clear();
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Failed();
    // From here on the DIR owns fd and closedir closes it. Only when fdopendir fails is it closed
    // by hand, after errno has been saved, since close may change it.
    DIR *d = ::fdopendir(fd);
    if (!d) {
        FileResult r = Failed();
        ::close(fd);
        return r;
    }
    while (const dirent *e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        struct stat st {};
        // Looked up relative to the open folder, so the entry is found even if the folder is
        // renamed meanwhile. Links are reported as links.
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue; // gone since
        out->push_back({e->d_name, InfoOf(st)});
    }
    ::closedir(d);
    return Done(static_cast<int64_t>(out->size()));
}

// mkostemp writes the chosen name over the template, hence the writable copy with its own
// terminator. The caller's string changes only on success, and the value is an open descriptor
// that the caller has to close.
FileResult PosixFiles::makeTempFile(std::string *pathTemplate) {
    std::vector<char> buf(pathTemplate->begin(), pathTemplate->end());
    buf.push_back('\0');
    int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) return Failed();
    *pathTemplate = buf.data();
    return Done(fd);
}

FileResult PosixFiles::makeTempFolder(std::string *pathTemplate) {
    std::vector<char> buf(pathTemplate->begin(), pathTemplate->end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) return Failed();
    *pathTemplate = buf.data();
    return Done(0);
}

// Asks for a write lock without waiting. l_start and l_len stay zero, which covers the whole file
// however far it grows.
FileResult PosixFiles::lock(int handle, long *holder) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(handle, F_SETLK, &lock) == 0) return Done(0);
    // Saved before the F_GETLK query, which may overwrite errno. The holder may have let go
    // between the two calls; the query then answers F_UNLCK and *holder becomes 0.
    FileResult r = Failed();
    struct flock who = lock;
    *holder = ::fcntl(handle, F_GETLK, &who) == 0 && who.l_type != F_UNLCK ? who.l_pid : 0;
    return r;
}

FileMapping PosixFiles::map(int handle, size_t size) {
    // mmap refuses a length of zero, so an empty file gives the same empty mapping as a failure.
    if (size == 0) return {};
    // MAP_POPULATE: the pages are read now, in one go, not each on its first touch.
    void *p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, handle, 0);
    if (p == MAP_FAILED) return {};
    ::madvise(p, size, MADV_SEQUENTIAL);
    return {static_cast<const uint8_t *>(p), size};
}

void PosixFiles::unmap(FileMapping mapping) {
    // Accepts the empty mapping that map returns, so a caller can unmap without checking first.
    if (mapping.data) ::munmap(const_cast<uint8_t *>(mapping.data), mapping.size);
}

} // namespace sim
