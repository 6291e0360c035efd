// Disks as host folders: drive numbering, safe resolution of device paths, the program's
// files, folders and listings, formatting, RAM disks and the host-side file access.
#include "models/disks.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fnmatch.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "core/clock.h"
#include "core/registry.h"
#include "disk/disk_names.h"

namespace sim {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kDefaultSizeC = 0x8000000; // 128 MiB of the NAND for the flash disk

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool IsLink(const fs::path &p) {
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(p, ec));
}

void Fail(std::string *error, const std::string &why) {
    if (error) *error = why;
}

// Empties a folder without following links inside it; a disk's marker stays.
bool ClearFolder(const fs::path &dir) {
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(dir, ec)) {
        if (e.path().filename() == kDiskMarker) continue;
        std::error_code rc;
        fs::remove_all(e.path(), rc);
        if (rc) return false;
    }
    return !ec;
}

// Packed FAT date and time of a civil time.
void PackTime(const CivilTime &t, uint16_t *date, uint16_t *time) {
    if (t.year < 1980 || t.year > 2107) {
        *date = *time = 0;
        return;
    }
    *date = static_cast<uint16_t>((t.year - 1980) << 9 | t.month << 5 | t.day);
    *time = static_cast<uint16_t>(t.hour << 11 | t.minute << 5 | t.second / 2);
}

} // namespace

Disks::Disks(const Clock &clock, const std::string &stateDir,
             std::map<char, std::string> &driveTypes)
    : clock_(clock), stateDir_(stateDir), driveTypes_(driveTypes) {
    fixed_[kDriveC].sizeBytes = kDefaultSizeC;
    cards[kDriveA] = DefaultCard(0x0A00105C);
    cards[kDriveB] = DefaultCard(0x0B00205C);
    cards[kDriveB].state = CardState::Present;
}

Disks::~Disks() {
    for (auto &[h, f] : files_)
        std::fclose(f.f);
    removeTempFolder();
}

void Disks::removeTempFolder() {
    if (temp_.empty()) return;
    std::error_code ec;
    fs::remove_all(temp_, ec);
    temp_.clear();
}

// --- drives ---

int16_t Disks::count() const {
    return static_cast<int16_t>(kFirstRamDisk + ram_.size());
}

char Disks::letter(int16_t drive) const {
    switch (drive) {
    case kDriveC:
        return 'C';
    case kDriveA:
        return 'A';
    case kDriveB:
        return 'B';
    default:
        break;
    }
    if (drive >= kFirstRamDisk && drive < count()) return ram_[drive - kFirstRamDisk].letter;
    return 0;
}

int16_t Disks::number(char l) const {
    l = Upper(l);
    for (int16_t d = 0; d < count(); ++d)
        if (letter(d) == l) return d;
    return -1;
}

bool Disks::exists(int16_t drive) const {
    char l = letter(drive);
    if (!l) return false;
    auto it = driveTypes_.find(l);
    return it != driveTypes_.end() && it->second != "none";
}

DiskState *Disks::state(int16_t drive) {
    if (drive >= kDriveC && drive < kFirstRamDisk) return &fixed_[static_cast<size_t>(drive)];
    if (drive >= kFirstRamDisk && drive < count()) return &ram_[drive - kFirstRamDisk].state;
    return nullptr;
}

bool Disks::ready(int16_t drive) const {
    if (!exists(drive)) return false;
    if (isCard(drive) && faultCardMount) kFaultCardMount.fires();
    if (isCard(drive) && (!cards[static_cast<size_t>(drive)].usable() || faultCardMount))
        return false;
    return const_cast<Disks *>(this)->state(drive)->formatted;
}

bool Disks::writable(int16_t drive) const {
    return ready(drive) && !(isCard(drive) && cards[static_cast<size_t>(drive)].writeProtected);
}

uint64_t Disks::size(int16_t drive) const {
    if (isCard(drive)) return cards[static_cast<size_t>(drive)].sizeBytes;
    auto *s = const_cast<Disks *>(this)->state(drive);
    return s ? s->sizeBytes : 0;
}

// --- folders ---

namespace {

constexpr const char *kTempPrefix = "dgsim-disks-";

// Temporary folders of this user's runs that ended without removing theirs (killed): their
// names carry the process id, and a process of that id is no longer there.
void RemoveStaleTempFolders(const fs::path &tmp) {
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(tmp, ec)) {
        std::string name = e.path().filename().string();
        if (name.rfind(kTempPrefix, 0) != 0) continue;
        char *end = nullptr;
        long pid = std::strtol(name.c_str() + std::strlen(kTempPrefix), &end, 10);
        struct stat st {};
        if (pid <= 0 || *end != '-' || lstat(e.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != geteuid())
            continue;
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            std::error_code rc;
            fs::remove_all(e.path(), rc);
        }
    }
}

} // namespace

fs::path Disks::tempFolder(std::string *error) {
    if (!temp_.empty()) return temp_;
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    RemoveStaleTempFolders(tmp);
    std::string pattern = (tmp / (kTempPrefix + std::to_string(getpid()) + "-XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        Fail(error, "cannot create a temporary folder for the disks: " +
                        std::string(std::strerror(errno)));
        return {};
    }
    temp_ = buf.data();
    return temp_;
}

fs::path Disks::root(int16_t drive, std::string *error) {
    char l = letter(drive);
    if (!l) {
        Fail(error, "no drive " + std::to_string(drive));
        return {};
    }
    fs::path dir;
    if (drive == kDriveC && !userFolderC.empty()) {
        dir = userFolderC;
    } else if (isCard(drive) && !cards[static_cast<size_t>(drive)].image.empty()) {
        // The files of an image card, copied out of it while the run lasts.
        fs::path base = tempFolder(error);
        if (base.empty()) return {};
        dir = base / ("image-" + std::string(1, l));
    } else if (drive >= kFirstRamDisk || stateDir_.empty()) {
        fs::path base = tempFolder(error);
        if (base.empty()) return {};
        dir = drive >= kFirstRamDisk ? base / "ram" / std::string(1, l) : base / std::string(1, l);
    } else {
        dir = fs::path(stateDir_) / "disks" / std::string(1, l);
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec)) {
        Fail(error, "cannot create the folder of disk " + std::string(1, l) + ": " + dir.string());
        return {};
    }
    return dir;
}

// --- paths ---

bool Disks::resolve(const std::string &devicePath, Resolved *out, std::string *error) {
    std::string p = devicePath;
    int16_t drive = currentDisk;
    if (p.size() >= 2 && p[1] == ':') {
        drive = number(p[0]);
        p = p.substr(2);
    }
    if (!exists(drive)) {
        Fail(error, "no such drive in '" + devicePath + "'");
        return false;
    }
    std::vector<std::string> parts;
    if (p.empty() || !IsSeparator(p[0])) parts = cwd_[letter(drive)];
    size_t at = 0;
    while (at <= p.size()) {
        size_t end = at;
        while (end < p.size() && !IsSeparator(p[end]))
            ++end;
        std::string comp = p.substr(at, end - at);
        at = end + 1;
        if (comp.empty() || comp == ".") continue;
        if (comp == "..") {
            if (parts.empty()) {
                Fail(error, "'" + devicePath + "' goes above the disk's root");
                return false;
            }
            parts.pop_back();
            continue;
        }
        if (!ValidDiskName(comp, false)) {
            Fail(error, "'" + devicePath + "' holds a name a disk cannot hold");
            return false;
        }
        if (parts.empty() && SameDiskName(comp, kDiskMarker)) {
            Fail(error, "'" + devicePath + "' is not on the disk");
            return false;
        }
        parts.push_back(comp);
    }
    fs::path host = root(drive, error);
    if (host.empty()) return false;
    bool found = true;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (found) {
            found = false;
            std::error_code ec;
            for (const auto &e : fs::directory_iterator(host, ec)) {
                std::string name = e.path().filename().string();
                if (!SameDiskName(name, parts[i])) continue;
                if (IsLink(e.path())) {
                    Fail(error, "'" + devicePath + "' meets a link on the host");
                    return false;
                }
                parts[i] = name;
                found = true;
                break;
            }
            if (found && i + 1 < parts.size() && !fs::is_directory(host / parts[i], ec)) {
                Fail(error, "'" + devicePath + "' runs through a file");
                return false;
            }
        }
        host /= parts[i];
    }
    *out = Resolved{drive, parts, host, found};
    return true;
}

// --- current disk and folders ---

int16_t Disks::setDisk(int16_t drive) {
    if (!exists(drive)) return -1;
    if (isCard(drive) && !cards[static_cast<size_t>(drive)].usable()) return -1;
    currentDisk = drive;
    return 0;
}

int16_t Disks::chdir(const std::string &path) {
    Resolved r;
    std::error_code ec;
    if (!resolve(path, &r) || !ready(r.drive) || !r.exists || !fs::is_directory(r.host, ec))
        return -1;
    cwd_[letter(r.drive)] = r.parts;
    return 0;
}

std::string Disks::curdir(int16_t drive) {
    std::string s;
    for (const std::string &p : cwd_[letter(drive)])
        s += "\\" + p;
    return s.empty() ? "\\" : s;
}

void Disks::fillFind(const fs::directory_entry &e, const std::string &name, DgFindData *fd) {
    std::memset(fd, 0, sizeof *fd);
    std::error_code ec;
    bool dir = e.is_directory(ec);
    fd->bAttrib = dir ? kAttrFolder : kAttrArchive;
    fs::perms perms = e.status(ec).permissions();
    if ((perms & fs::perms::owner_write) == fs::perms::none) fd->bAttrib |= kAttrReadOnly;
    if (!dir) {
        uintmax_t n = e.file_size(ec);
        fd->dwSize = ec ? 0 : static_cast<uint32_t>(std::min<uintmax_t>(n, UINT32_MAX));
    }
    struct stat st;
    if (::stat(e.path().c_str(), &st) == 0) {
        int64_t us = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000 + st.st_mtim.tv_nsec / 1000;
        PackTime(Clock::FromUs(us), &fd->wDate, &fd->wTime);
    }
    std::snprintf(fd->szName, sizeof fd->szName, "%s", name.c_str());
}

int32_t Disks::findFirst(const std::string &pattern, uint16_t attrib, DgFindData *fd) {
    if (!fd) return -1;
    size_t cut = pattern.find_last_of("\\/");
    size_t nameAt =
        cut == std::string::npos ? (pattern.size() >= 2 && pattern[1] == ':' ? 2 : 0) : cut + 1;
    std::string folder = pattern.substr(0, nameAt);
    std::string name = pattern.substr(nameAt);
    if (name.empty() || name == "*.*") name = "*";
    if (!ValidDiskName(name, true)) return -1;
    Resolved r;
    std::error_code ec;
    if (!resolve(folder, &r) || !ready(r.drive) || !r.exists || !fs::is_directory(r.host, ec))
        return -1;
    bool folders = (attrib & kAttrFolder) != 0;
    Listing l;
    std::vector<std::pair<std::string, fs::directory_entry>> found;
    for (const auto &e : fs::directory_iterator(r.host, ec)) {
        std::string n = e.path().filename().string();
        std::error_code se;
        if (IsLink(e.path()) || n.size() >= sizeof fd->szName) continue; // not part of the disk
        if (r.parts.empty() && n == kDiskMarker) continue;
        bool dir = e.is_directory(se);
        if ((!dir && !e.is_regular_file(se)) || (dir && !folders)) continue;
        if (fnmatch(name.c_str(), n.c_str(), FNM_CASEFOLD) != 0) continue;
        found.emplace_back(n, e);
    }
    std::sort(found.begin(), found.end(),
              [](const auto &a, const auto &b) { return LessDiskName(a.first, b.first); });
    // A folder other than the root lists itself and its parent first, as FAT folders do.
    if (folders && !r.parts.empty()) {
        for (const char *dot : {".", ".."}) {
            if (fnmatch(name.c_str(), dot, 0) != 0) continue;
            DgFindData d;
            fillFind(fs::directory_entry(r.host), dot, &d);
            l.entries.push_back(d);
        }
    }
    for (const auto &[n, e] : found) {
        DgFindData d;
        fillFind(e, n, &d);
        l.entries.push_back(d);
    }
    if (l.entries.empty()) return -1;
    int32_t h = nextListing_++;
    listings_[h] = std::move(l);
    findNext(h, fd);
    return h;
}

int16_t Disks::findNext(int32_t handle, DgFindData *fd) {
    auto it = listings_.find(handle);
    if (it == listings_.end() || !fd || it->second.next >= it->second.entries.size()) return -1;
    *fd = it->second.entries[it->second.next++];
    return 0;
}

int16_t Disks::findClose(int32_t handle) {
    return listings_.erase(handle) ? 0 : -1;
}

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

// --- formatting ---

int16_t Disks::format(int16_t drive, int16_t type) {
    if (!exists(drive)) return 1;
    if (isCard(drive) && !cards[static_cast<size_t>(drive)].usable()) return 2;
    if (isCard(drive) && cards[static_cast<size_t>(drive)].writeProtected) return 3;
    if (type != 1 && type != 6 && type != 11) return 4;
    if (faultFormat) {
        kFaultFormat.fires();
        return 5;
    }
    fs::path dir = root(drive);
    if (dir.empty() || !ClearFolder(dir)) return 6;
    DiskState *s = state(drive);
    s->formatted = true;
    s->fatType = type;
    cwd_[letter(drive)].clear();
    return 0;
}

int16_t Disks::lowFormat(int16_t drive) {
    if (faultLowFormat) kFaultLowFormat.fires();
    if (!exists(drive) || faultLowFormat) return 1;
    fs::path dir = root(drive);
    if (dir.empty() || !ClearFolder(dir)) return 2;
    DiskState *s = state(drive);
    s->formatted = false;
    s->fatType = 0;
    cwd_[letter(drive)].clear();
    return 0;
}

// --- RAM disks ---

int16_t Disks::createRamDisk(uint64_t size) {
    if (size == 0) return -1;
    // RAM disks take the letters from Z down, as the PC link expects of its disk.
    char l = 'Z';
    while (l > 'C' && (driveTypes_[l] != "none" || number(l) >= 0))
        --l;
    if (l == 'C') return -1;
    ram_.push_back(RamDisk{l, DiskState{false, 0, size}});
    int16_t drive = static_cast<int16_t>(count() - 1);
    driveTypes_[l] = "fixed";
    fs::path dir = root(drive);
    if (dir.empty() || !ClearFolder(dir)) {
        ram_.pop_back();
        driveTypes_[l] = "none";
        return -1;
    }
    cwd_.erase(l);
    return drive;
}

int16_t Disks::destroyRamDisk(char l) {
    int16_t drive = number(l);
    if (drive < kFirstRamDisk) return -1;
    for (auto it = files_.begin(); it != files_.end();) {
        if (it->second.drive == drive) {
            std::fclose(it->second.f);
            it = files_.erase(it);
        } else {
            if (it->second.drive > drive) --it->second.drive;
            ++it;
        }
    }
    fs::path dir = root(drive);
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
    l = letter(drive);
    driveTypes_[l] = "none";
    cwd_.erase(l);
    ram_.erase(ram_.begin() + (drive - kFirstRamDisk));
    if (currentDisk == drive) currentDisk = kDriveC;
    if (currentDisk > drive) --currentDisk;
    if (ftlDevice == drive) ftlDevice = kDriveC;
    if (ftlDevice > drive) --ftlDevice;
    return 0;
}

// --- host side ---

std::vector<DiskEntry> Disks::list(int16_t drive, std::string *error) {
    std::vector<DiskEntry> out;
    fs::path top = exists(drive) ? root(drive, error) : fs::path();
    if (top.empty()) {
        if (!exists(drive)) Fail(error, "no drive " + std::to_string(drive));
        return out;
    }
    std::function<void(const fs::path &, const std::string &)> walk =
        [&](const fs::path &dir, const std::string &prefix) {
            std::vector<fs::directory_entry> entries;
            std::error_code ec;
            for (const auto &e : fs::directory_iterator(dir, ec))
                if (!IsLink(e.path()) && !(prefix.empty() && e.path().filename() == kDiskMarker))
                    entries.push_back(e);
            std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
                return LessDiskName(a.path().filename().string(), b.path().filename().string());
            });
            for (const auto &e : entries) {
                std::string path = prefix + "\\" + e.path().filename().string();
                std::error_code se;
                if (e.is_directory(se)) {
                    out.push_back(DiskEntry{path, 0, true});
                    walk(e.path(), path);
                } else if (e.is_regular_file(se)) {
                    out.push_back(DiskEntry{path, e.file_size(se), false});
                }
            }
        };
    walk(top, "");
    return out;
}

namespace {
std::string OnDrive(char l, const std::string &path) {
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
    std::error_code ec;
    if (!r.exists || !fs::is_regular_file(r.host, ec)) {
        Fail(error, "disk " + std::string(1, letter(drive)) + ": has no file " + path);
        return std::nullopt;
    }
    std::ifstream in(r.host, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    if (in.bad()) {
        Fail(error, "cannot read " + r.host.string());
        return std::nullopt;
    }
    return data;
}

std::string Disks::writeFile(int16_t drive, const std::string &path,
                             const std::vector<uint8_t> &data) {
    if (!exists(drive)) return "no drive " + std::to_string(drive);
    Resolved r;
    std::string error;
    if (!resolve(OnDrive(letter(drive), path), &r, &error)) return error;
    if (r.parts.empty()) return "'" + path + "' names no file";
    std::error_code ec;
    fs::create_directories(r.host.parent_path(), ec);
    if (ec) return "cannot create the folder of " + r.host.string() + ": " + ec.message();
    if (r.exists && !fs::is_regular_file(r.host, ec)) return r.host.string() + " is not a file";
    unmapReaders(r.host);
    std::ofstream out(r.host, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data.data()),
              static_cast<std::streamsize>(data.size()));
    if (!out) return "cannot write " + r.host.string();
    out.close();
    stamp(r.host);
    return {};
}

std::string Disks::seedFile(int16_t drive, const std::string &path,
                            const std::vector<uint8_t> &data) {
    if (!exists(drive)) return "no drive " + std::to_string(drive);
    Resolved r;
    std::string error;
    if (!resolve(OnDrive(letter(drive), path), &r, &error)) return error;
    return r.exists ? std::string() : writeFile(drive, path, data);
}

} // namespace sim
