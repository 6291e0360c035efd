// Formatting a disk, the FTL's device and the card slots, and creating and removing RAM
// disks.
#include "models/disks.h"

#include <cstdio>

#include "core/registry.h"

#include "models/disk_help.h"

namespace sim {

namespace fs = std::filesystem;
using namespace disk_help;

// --- formatting ---

int16_t Disks::format(int16_t drive, int16_t type) {
    // Each refusal has its own code, and codes 1 to 5 are returned before ClearFolder, so those
    // leave the disk's files as they were.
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
    // The folders that the current path named are gone, so the path is emptied too.
    cwd_[letter(drive)].clear();
    return 0;
}

int16_t Disks::lowFormat(int16_t drive) {
    if (faultLowFormat) kFaultLowFormat.fires();
    if (!exists(drive) || faultLowFormat) return 1;
    fs::path dir = root(drive);
    if (dir.empty() || !ClearFolder(dir)) return 2;
    DiskState *s = state(drive);
    // The drive still exists but counts as unformatted: initDisk returns 1 for it until format
    // succeeds.
    s->formatted = false;
    s->fatType = 0;
    cwd_[letter(drive)].clear();
    return 0;
}

// --- the FTL's device and the card slots ---

bool Disks::changeFtlDevice(int16_t drive) {
    // On any refusal ftlDevice keeps the drive it had.
    if (kFaultFtlSwitch.fires(faultFtlSwitch) || !exists(drive)) return false;
    // A slot is served only while it holds a card it may use.
    if (isCard(drive) && !cards[static_cast<size_t>(drive)].usable()) return false;
    ftlDevice = drive;
    return true;
}

int16_t Disks::initDisk(int16_t drive) {
    // Returns 3 for no such drive, 2 for a card that cannot be used or mounted, 1 for an
    // unformatted disk and 0 for a ready one. The card is checked before its format.
    if (!exists(drive)) return 3;
    if (isCard(drive) && faultCardMount) kFaultCardMount.fires();
    if (isCard(drive) && (!cards[static_cast<size_t>(drive)].usable() || faultCardMount)) return 2;
    return state(drive)->formatted ? 0 : 1;
}

// --- RAM disks ---

int16_t Disks::createRamDisk(uint64_t size) {
    if (kFaultRamDisk.fires(faultRamDisk) || size == 0) return -1;
    // RAM disks take the letters from Z down, as the PC link expects of its disk.
    char l = 'Z';
    // A letter is passed over if it has a drive type or already names a disk. With Z taken the
    // disk gets Y; D is the last letter tried, and reaching C means none is free.
    while (l > 'C' && (driveTypes_[l] != "none" || number(l) >= 0))
        --l;
    if (l == 'C') return -1;
    // The entry goes in before its folder is prepared because the new disk's number is the last of
    // count(). If the folder fails, both the entry and the drive type are taken back.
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
            closeFile(it->second);
            it = files_.erase(it);
        } else {
            // Erasing the disk from ram_ moves the later ones down one place, so their open files
            // must follow: a file on drive kFirstRamDisk + 1 moves to kFirstRamDisk when the first
            // is removed.
            if (it->second.drive > drive) --it->second.drive;
            ++it;
        }
    }
    // The folder and the letter are looked up while ram_ still holds the disk; after the erase
    // this number would mean the next disk or none.
    fs::path dir = root(drive);
    if (!dir.empty()) RemoveAll(dir);
    l = letter(drive);
    driveTypes_[l] = "none";
    cwd_.erase(l);
    ram_.erase(ram_.begin() + (drive - kFirstRamDisk));
    // The current disk and the FTL's device are renumbered like the files: the removed disk gives
    // way to C, a later one moves down by one.
    if (currentDisk == drive) currentDisk = kDriveC;
    if (currentDisk > drive) --currentDisk;
    if (ftlDevice == drive) ftlDevice = kDriveC;
    if (ftlDevice > drive) --ftlDevice;
    return 0;
}

} // namespace sim
