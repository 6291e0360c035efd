// The program's open files on a disk: open, read, write, seek, size, close and time stamps.
#include "models/disks.h"

#include <cstdio>
#include <cstring>

#include "core/clock.h"
#include "core/host.h"
#include "core/registry.h"

#include "models/disk_help.h"

namespace sim {

namespace fs = std::filesystem;
using namespace disk_help;

// --- open files ---

namespace {

// Up to n bytes from the position on: fewer only at the end of the file or on an error.
size_t ReadAll(int fd, void *buf, size_t n) {
    HostFiles &files = CurrentHost().files();
    auto *out = static_cast<char *>(buf);
    size_t got = 0;
    while (got < n) {
        FileResult r = files.read(fd, out + got, n - got);
        if (r.value <= 0) break;
        got += static_cast<size_t>(r.value);
    }
    return got;
}

} // namespace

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
    unsigned flags = mode[0] == 'r'   ? 0u
                     : mode[0] == 'w' ? kOpenCreate | kOpenTruncate
                                      : kOpenCreate | kOpenAppend;
    flags |= plus ? kOpenRead | kOpenWrite : mode[0] == 'r' ? kOpenRead : kOpenWrite;
    bool writes = plus || mode[0] != 'r';
    Resolved r;
    if (!resolve(path, &r) || r.parts.empty() || !ready(r.drive)) return nullptr;
    if (writes && !writable(r.drive)) return nullptr;
    // A RAM disk's files bring their folders with them: the PC link writes its handshake
    // files into a folder of a freshly formatted disk.
    if (!r.exists && writes && r.drive >= kFirstRamDisk) MakeFoldersAt(r.host.parent_path());
    if (!r.exists && (mode[0] == 'r' || !IsFolderAt(r.host.parent_path()))) return nullptr;
    if (mode[0] == 'w') unmapReaders(r.host); // the file is cut to nothing
    HostFiles &host = CurrentHost().files();
    FileResult opened = host.open(r.host.string(), flags | kOpenNoFollow, 0644);
    if (!opened.ok()) return nullptr;
    int fd = static_cast<int>(opened.value);
    FileInfo info;
    if (!host.info(fd, &info).ok() || info.kind != FileKind::Regular) {
        host.close(fd);
        return nullptr;
    }
    uintptr_t h = nextFile_;
    nextFile_ += 0x10;
    files_[h] = OpenFile{fd, r.drive, writes, mode[0] == 'a', r.host};
    if (!writes) files_[h].reader = std::make_unique<MappedReader>(fd);
    return reinterpret_cast<void *>(h);
}

int Disks::closeFile(OpenFile &f) {
    f.reader.reset(); // its mapping goes before the handle
    return CurrentHost().files().close(f.fd).ok() ? 0 : -1;
}

// Open readers of the file at host (by its inode: any path to it) read from the file from
// now on, not through their mappings.
void Disks::unmapReaders(const fs::path &host) {
    HostFiles &files = CurrentHost().files();
    FileInfo target;
    if (!files.pathInfo(host.string(), &target, true).ok()) return;
    for (auto &[h, f] : files_) {
        FileInfo info;
        if (f.reader && files.info(f.fd, &info).ok() && info.device == target.device &&
            info.inode == target.inode)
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
                           : ReadAll(f->fd, buf, static_cast<size_t>(want));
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
    HostFiles &files = CurrentHost().files();
    FileResult at = files.seek(f->fd, 0, Whence::Current);
    int32_t end = fileSize(file);
    if (!at.ok() || end < 0) return 0;
    uint64_t limit = sizeLimit(f->drive, static_cast<uint64_t>(end));
    // A file opened to append is written at its end wherever its position is.
    uint64_t from = f->appends ? static_cast<uint64_t>(end) : static_cast<uint64_t>(at.value);
    if (from + want > limit) want = limit > from ? limit - from : 0;
    if (want == 0 || !files.write(f->fd, buf, static_cast<size_t>(want)).ok()) return 0;
    return static_cast<uint32_t>(want / size);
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
    fs::path top = root(drive);
    return top.empty() ? 0 : FileBytesUnder(top);
}

int16_t Disks::seek(void *file, int32_t offset, int16_t origin) {
    OpenFile *f = find(file);
    if (!f || origin < 0 || origin > 2) return -1;
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (f->reader) return f->reader->seek(offset, kWhence[origin]) ? 0 : -1;
    return CurrentHost().files().seek(f->fd, offset, static_cast<Whence>(origin)).ok() ? 0 : -1;
}

int32_t Disks::fileSize(void *file) {
    OpenFile *f = find(file);
    if (!f) return -1;
    FileInfo info;
    if (!CurrentHost().files().info(f->fd, &info).ok()) return -1;
    return info.size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(info.size);
}

int16_t Disks::close(void *file) {
    auto it = files_.find(reinterpret_cast<uintptr_t>(file));
    if (it == files_.end()) return -1;
    int rc = closeFile(it->second);
    if (it->second.writes) stamp(it->second.host);
    files_.erase(it);
    return rc == 0 ? 0 : -1;
}

void Disks::stamp(const fs::path &host) {
    // The device's clock, not the host's, so that listings are the same on every run.
    CurrentHost().files().setTimes(host.string(), clock_.rtcUs() * 1000);
}

} // namespace sim
