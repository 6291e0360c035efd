// Disks as host folders: drive numbering, the disks' folders, safe resolution of device paths
// and the current disk and folders.
#include "models/disks.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "core/clock.h"
#include "core/registry.h"
#include "disk/disk_names.h"
#include "models/disk_help.h"

namespace sim {

namespace fs = std::filesystem;
using namespace disk_help;

namespace {

constexpr uint64_t kDefaultSizeC = 0x8000000; // 128 MiB of the NAND for the flash disk

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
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
// The temporary folder may hold thousands of names: they are read by readdir, and only ours
// become paths (a directory_iterator made a path of each, a third of a start's work).
void RemoveStaleTempFolders(const fs::path &tmp) {
    std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(tmp.c_str()), closedir);
    if (!dir) return;
    while (const dirent *d = readdir(dir.get())) {
        if (std::strncmp(d->d_name, kTempPrefix, std::strlen(kTempPrefix)) != 0) continue;
        fs::path path = tmp / d->d_name;
        char *end = nullptr;
        long pid = std::strtol(d->d_name + std::strlen(kTempPrefix), &end, 10);
        struct stat st {};
        if (pid <= 0 || *end != '-' || lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != geteuid())
            continue;
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            std::error_code rc;
            fs::remove_all(path, rc);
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
    if (drive == kDriveC && beforeUseOfC) std::exchange(beforeUseOfC, nullptr)();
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

} // namespace sim
