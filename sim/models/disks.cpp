// Disks as host folders: drive numbering, the disks' folders, safe resolution of device paths
// and the current disk and folders.
#include "models/disks.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/clock.h"
#include "core/host.h"
#include "core/registry.h"
#include "disk/disk_names.h"
#include "models/disk_help.h"

namespace sim {

namespace fs = std::filesystem;
using namespace disk_help;

namespace {

// Maps drive numbers to letters, letters to host folders, and device paths to host paths inside
// those folders. Whether a drive is fitted comes from the shared driveTypes_ map, while ready also
// looks at the card and the format. resolve first works on the path's text, then obtains the
// drive's folder from root and matches each name against the host. setDisk and chdir keep the
// state that relative paths start from, with one current folder for each drive letter.
constexpr uint64_t kDefaultSizeC = 0x8000000; // 128 MiB of the NAND for the flash disk

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

// stateDir and driveTypes are held by reference, so they must outlive this object and later
// changes to them take effect.
Disks::Disks(const Clock &clock, const std::string &stateDir,
             std::map<char, std::string> &driveTypes)
    : clock_(clock), stateDir_(stateDir), driveTypes_(driveTypes) {
    fixed_[kDriveC].sizeBytes = kDefaultSizeC;
    cards[kDriveA] = DefaultCard(0x0A00105C);
    cards[kDriveB] = DefaultCard(0x0B00205C);
    cards[kDriveB].state = CardState::Present;
}

// Open files may lie in the temporary folder, so they are closed before it is removed.
Disks::~Disks() {
    for (auto &[h, f] : files_)
        closeFile(f);
    removeTempFolder();
}

void Disks::removeTempFolder() {
    // An earlier call leaves temp_ empty, which makes the destructor's call do nothing.
    if (temp_.empty()) return;
    RemoveAll(temp_);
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
    // With one RAM disk count() is 4, so drive 3 is ram_[0]. Negative numbers fail the first test
    // and give 0.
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
    // RAM disks need an entry in driveTypes_ as well; a letter that is absent counts as not
    // fitted.
    return it != driveTypes_.end() && it->second != "none";
}

DiskState *Disks::state(int16_t drive) {
    if (drive >= kDriveC && drive < kFirstRamDisk) return &fixed_[static_cast<size_t>(drive)];
    // This points into a vector: adding or removing a RAM disk can invalidate it, so it should not
    // be kept.
    if (drive >= kFirstRamDisk && drive < count()) return &ram_[drive - kFirstRamDisk].state;
    return nullptr;
}

bool Disks::ready(int16_t drive) const {
    if (!exists(drive)) return false;
    // The fault is reported before the card is examined, so it fires even when the slot would not
    // be ready anyway.
    if (isCard(drive) && faultCardMount) kFaultCardMount.fires();
    if (isCard(drive) && (!cards[static_cast<size_t>(drive)].usable() || faultCardMount))
        return false;
    // state() cannot return null here, since exists() has already found a letter for the drive.
    return const_cast<Disks *>(this)->state(drive)->formatted;
}

bool Disks::writable(int16_t drive) const {
    return ready(drive) && !(isCard(drive) && cards[static_cast<size_t>(drive)].writeProtected);
}

uint64_t Disks::size(int16_t drive) const {
    // A card's capacity is kept in its slot; the sizeBytes in fixed_ is not used for A: and B:.
    if (isCard(drive)) return cards[static_cast<size_t>(drive)].sizeBytes;
    auto *s = const_cast<Disks *>(this)->state(drive);
    return s ? s->sizeBytes : 0;
}

// --- folders ---

namespace {

constexpr const char *kTempPrefix = "dgsim-disks-";

// Temporary folders of this user's runs that ended without removing theirs (killed): their
// names carry the process id, and a process of that id is no longer there.
void RemoveStaleTempFolders(Host &host, const fs::path &tmp) {
    std::vector<FolderEntry> entries;
    host.files().list(tmp.string(), &entries);
    for (const FolderEntry &e : entries) {
        if (e.name.rfind(kTempPrefix, 0) != 0) continue;
        char *end = nullptr;
        long pid = std::strtol(e.name.c_str() + std::strlen(kTempPrefix), &end, 10);
        // \"dgsim-disks-1234-AbCdEf\" gives pid 1234 with end at the dash. A name without a number
        // gives 0 and is skipped, as are folders of other users, since the temporary folder may be
        // shared.
        if (pid <= 0 || *end != '-' || e.info.kind != FileKind::Folder || !e.info.ownedByUser)
            continue;
        if (host.processGone(pid)) RemoveTree(host.files(), (tmp / e.name).string());
    }
}

} // namespace

fs::path Disks::tempFolder(std::string *error) {
    // The folder is made on first need and kept. After a failure temp_ is still empty, so the next
    // call tries again.
    if (!temp_.empty()) return temp_;
    Host &host = CurrentHost();
    fs::path tmp = host.tempFolder();
    RemoveStaleTempFolders(host, tmp);
    std::string path =
        (tmp / (kTempPrefix + std::to_string(host.processId()) + "-XXXXXX")).string();
    if (FileResult r = host.files().makeTempFolder(&path); !r.ok()) {
        Fail(error, "cannot create a temporary folder for the disks: " +
                        std::string(std::strerror(r.error)));
        return {};
    }
    temp_ = path;
    return temp_;
}

fs::path Disks::root(int16_t drive, std::string *error) {
    // The callback is taken out before it runs, so it can use C: itself without being called again
    // from here.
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
        // RAM disks get a \"ram\" level of their own, which keeps them apart from the fixed disks'
        // folders beside it.
        dir = drive >= kFirstRamDisk ? base / "ram" / std::string(1, l) : base / std::string(1, l);
    } else {
        dir = fs::path(stateDir_) / "disks" / std::string(1, l);
    }
    if (!MakeFoldersAt(dir)) {
        Fail(error, "cannot create the folder of disk " + std::string(1, l) + ": " + dir.string());
        return {};
    }
    return dir;
}

// --- paths ---

namespace {

// The entry of folder whose name is the disk's name, in whatever case the host holds it: the
// name as given first (one call), then the folder's listing.
bool FindOnDisk(const fs::path &folder, const std::string &name, FolderEntry *out) {
    HostFiles &files = CurrentHost().files();
    // Links are not followed here, so that resolve sees the link itself and can refuse it.
    if (files.pathInfo((folder / name).string(), &out->info, false).ok()) {
        out->name = name;
        return true;
    }
    std::vector<FolderEntry> entries;
    // A failed listing leaves no entries and so counts as not found. If several names match, the
    // first one listed wins.
    files.list(folder.string(), &entries);
    for (FolderEntry &e : entries)
        if (SameDiskName(e.name, name)) {
            *out = std::move(e);
            return true;
        }
    return false;
}

} // namespace

bool Disks::resolve(const std::string &devicePath, Resolved *out, std::string *error) {
    std::string p = devicePath;
    int16_t drive = currentDisk;
    if (p.size() >= 2 && p[1] == ':') {
        // An unknown letter gives -1, which exists() refuses.
        drive = number(p[0]);
        p = p.substr(2);
    }
    if (!exists(drive)) {
        Fail(error, "no such drive in '" + devicePath + "'");
        return false;
    }
    std::vector<std::string> parts;
    // Without a leading separator the path starts from that drive's own current folder, so \"A:X\"
    // depends on A:'s folder even while C: is current.
    if (p.empty() || !IsSeparator(p[0])) parts = cwd_[letter(drive)];
    size_t at = 0;
    while (at <= p.size()) {
        size_t end = at;
        while (end < p.size() && !IsSeparator(p[end]))
            ++end;
        std::string comp = p.substr(at, end - at);
        at = end + 1;
        if (comp.empty() || comp == ".") continue;
        // This works on the text alone: from \\DIAG, \"..\\LOG\" becomes LOG, and a folder left
        // again by \"..\" need not exist.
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
        // Testing the depth reached so far also catches \"\\DIAG\\..\\.dgsim-disk\", in any case
        // of letters.
        if (parts.empty() && SameDiskName(comp, kDiskMarker)) {
            Fail(error, "'" + devicePath + "' is not on the disk");
            return false;
        }
        parts.push_back(comp);
    }
    // Asked for only now, so a malformed path neither creates a folder nor sets off beforeUseOfC.
    fs::path host = root(drive, error);
    if (host.empty()) return false;
    bool found = true;
    for (size_t i = 0; i < parts.size(); ++i) {
        FolderEntry e;
        // After the first missing name the host is not asked again; the remaining names are
        // appended as given, which lets a caller create the file.
        if (found && (found = FindOnDisk(host, parts[i], &e))) {
            if (e.info.kind == FileKind::Link) {
                Fail(error, "'" + devicePath + "' meets a link on the host");
                return false;
            }
            // Only the last name may be something other than a folder.
            if (i + 1 < parts.size() && e.info.kind != FileKind::Folder) {
                Fail(error, "'" + devicePath + "' runs through a file");
                return false;
            }
            // The host's spelling replaces the given one, so \"diag\" becomes \"DIAG\" in the
            // parts and in the host path.
            parts[i] = e.name;
        }
        host /= parts[i];
    }
    *out = Resolved{drive, parts, host, found};
    return true;
}

// --- current disk and folders ---

int16_t Disks::setDisk(int16_t drive) {
    if (!exists(drive)) return -1;
    // An unformatted card can still be made current, because ready() is not asked.
    if (isCard(drive) && !cards[static_cast<size_t>(drive)].usable()) return -1;
    currentDisk = drive;
    return 0;
}

int16_t Disks::chdir(const std::string &path) {
    Resolved r;
    // resolve also succeeds for missing names and for files, hence the further tests.
    if (!resolve(path, &r) || !ready(r.drive) || !r.exists || !IsFolderAt(r.host)) return -1;
    // Only this drive's folder changes; currentDisk stays, even for a path on another drive.
    cwd_[letter(r.drive)] = r.parts;
    return 0;
}

std::string Disks::curdir(int16_t drive) {
    std::string s;
    // The parts DIAG and LOG give \"\\DIAG\\LOG\". A letter not seen before gets an empty list
    // here, which reads as the root.
    for (const std::string &p : cwd_[letter(drive)])
        s += "\\" + p;
    return s.empty() ? "\\" : s;
}

} // namespace sim
