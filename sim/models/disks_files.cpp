// The program's open files on a disk: open, read, write, seek, size, close and time stamps.
#include "models/disks.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/clock.h"
#include "core/registry.h"

#include "models/disk_help.h"

namespace sim {

namespace fs = std::filesystem;
using namespace disk_help;

// --- open files ---

Disks::OpenFile *Disks::find(void *file) {
    auto it = files_.find(reinterpret_cast<uintptr_t>(file));
    return it == files_.end() ? nullptr : &it->second;
}

void *Disks::open(const std::string &path, const std::string &mode) {
    if (mode.empty() || !std::strchr("rwa", mode[0])) return nullptr;
    bool plus = false;
    for (size_t i = 1; i < mode.size(); ++i) {
        if (mode[i] == '+')
            plus = true;
        else if (mode[i] != 'b' && mode[i] != 't')
            return nullptr;
    }
    int flags = mode[0] == 'r' ? 0 : mode[0] == 'w' ? O_CREAT | O_TRUNC : O_CREAT | O_APPEND;
    flags |= plus ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
    bool writes = plus || mode[0] != 'r';
    Resolved r;
    if (!resolve(path, &r) || r.parts.empty() || !ready(r.drive)) return nullptr;
    if (writes && !writable(r.drive)) return nullptr;
    std::error_code ec;
    // A RAM disk's files bring their folders with them: the PC link writes its handshake
    // files into a folder of a freshly formatted disk.
    if (!r.exists && writes && r.drive >= kFirstRamDisk)
        fs::create_directories(r.host.parent_path(), ec);
    if (!r.exists && (mode[0] == 'r' || !fs::is_directory(r.host.parent_path(), ec)))
        return nullptr;
    if (mode[0] == 'w') unmapReaders(r.host); // the file is cut to nothing
    int fd = ::open(r.host.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::string cmode = std::string(1, mode[0]) + (plus ? "+" : "");
    std::FILE *f = fdopen(fd, cmode.c_str());
    if (!f) {
        ::close(fd);
        return nullptr;
    }
    uintptr_t h = nextFile_;
    nextFile_ += 0x10;
    files_[h] = OpenFile{f, r.drive, writes, r.host};
    if (!writes) files_[h].reader = std::make_unique<MappedReader>(fileno(f));
    return reinterpret_cast<void *>(h);
}

// Open readers of the file at host (by its inode: any path to it) read from the file from
// now on, not through their mappings.
void Disks::unmapReaders(const fs::path &host) {
    struct stat target;
    if (::stat(host.c_str(), &target) != 0) return;
    for (auto &[h, f] : files_) {
        struct stat st;
        if (f.reader && fstat(fileno(f.f), &st) == 0 && st.st_dev == target.st_dev &&
            st.st_ino == target.st_ino)
            f.reader->unmap();
    }
}

uint32_t Disks::read(void *file, void *buf, uint32_t size, uint32_t count) {
    OpenFile *f = find(file);
    if (!f || !buf || size == 0 || count == 0) return 0;
    uint64_t want = static_cast<uint64_t>(size) * count;
    // A card that drops the end of a transfer: half of what was asked arrives.
    if (isCard(f->drive) && faultCardShortRead) {
        kFaultCardShortRead.fires();
        want /= 2;
    }
    size_t got = f->reader ? f->reader->read(buf, static_cast<size_t>(want))
                           : std::fread(buf, 1, static_cast<size_t>(want), f->f);
    return static_cast<uint32_t>(got / size);
}

uint32_t Disks::write(void *file, const void *buf, uint32_t size, uint32_t count) {
    OpenFile *f = find(file);
    if (!f || !buf || !f->writes || size == 0 || count == 0) return 0;
    // A card whose writes are lost reports them done and keeps nothing.
    if (isCard(f->drive) && faultCardWrite) {
        kFaultCardWrite.fires();
        return count;
    }
    uint64_t want = static_cast<uint64_t>(size) * count;
    // A full disk takes what still fits: the caller sees the short count.
    long at = std::ftell(f->f);
    int32_t end = fileSize(file);
    if (at < 0 || end < 0) return 0;
    uint64_t limit = sizeLimit(f->drive, static_cast<uint64_t>(end));
    uint64_t from = static_cast<uint64_t>(at);
    if (from + want > limit) want = limit > from ? limit - from : 0;
    size_t put = std::fwrite(buf, 1, static_cast<size_t>(want), f->f);
    return static_cast<uint32_t>(put / size);
}

uint64_t Disks::sizeLimit(int16_t drive, uint64_t fileSize) {
    if (isCard(drive) && !cards[static_cast<size_t>(drive)].image.empty()) {
        const CardImageCopy &copy = imageCopies[static_cast<size_t>(drive)];
        uint64_t c = copy.clusterBytes, used = ClusterUsage(root(drive), copy.clusterBytes);
        uint64_t free =
            copy.freeBytes + copy.usedBytes > used ? copy.freeBytes + copy.usedBytes - used : 0;
        return ((fileSize + c - 1) / c + free / c) * c;
    }
    uint64_t used = usedBytes(drive), capacity = this->size(drive);
    return fileSize + (capacity > used ? capacity - used : 0);
}

uint64_t Disks::usedBytes(int16_t drive) {
    uint64_t used = 0;
    std::error_code ec;
    fs::path top = root(drive);
    if (top.empty()) return 0;
    for (auto it = fs::recursive_directory_iterator(top, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        std::error_code se;
        if (it->is_regular_file(se) && !it->is_symlink(se)) used += it->file_size(se);
    }
    return used;
}

int16_t Disks::seek(void *file, int32_t offset, int16_t origin) {
    OpenFile *f = find(file);
    if (!f || origin < 0 || origin > 2) return -1;
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (f->reader) return f->reader->seek(offset, kWhence[origin]) ? 0 : -1;
    return std::fseek(f->f, offset, kWhence[origin]) == 0 ? 0 : -1;
}

int32_t Disks::fileSize(void *file) {
    OpenFile *f = find(file);
    if (!f) return -1;
    std::fflush(f->f);
    struct stat st;
    if (fstat(fileno(f->f), &st) != 0) return -1;
    return st.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(st.st_size);
}

int16_t Disks::close(void *file) {
    auto it = files_.find(reinterpret_cast<uintptr_t>(file));
    if (it == files_.end()) return -1;
    int rc = std::fclose(it->second.f);
    if (it->second.writes) stamp(it->second.host);
    files_.erase(it);
    return rc == 0 ? 0 : -1;
}

void Disks::stamp(const fs::path &host) {
    // The device's clock, not the host's, so that listings are the same on every run.
    int64_t us = clock_.rtcUs();
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(us / 1000000);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(us % 1000000) * 1000;
    utimensat(AT_FDCWD, host.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

} // namespace sim
