// The device's disks: C: (the internal flash disk), the card slots A: and B:, and the RAM
// disks made while the program runs. Each disk with a file system is a host folder: C: and
// the cards in the state folder (disks/C, disks/A, disks/B; C: may be a folder the user
// gives), RAM disks in a temporary folder removed when the device goes. Without a state
// folder every disk lives in that temporary folder.
//
// Device paths ("C:\DIAG\X.BIN", case-insensitive, either slash) are resolved inside the
// disk's folder only: ".." never leaves the disk's root, absolute host paths are not
// paths of the device, and links inside a disk's folder are not followed.
//
// The host side (other models, tools, tests) lists, reads, writes and seeds a drive's files
// through the same resolution.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/fault.h"
#include "core/host_files.h"
#include "core/persistence.h"
#include "models/card_image.h"
#include "models/cards.h"
#include "models/files.h"
#include "models/mapped_file.h"

namespace sim {

class Clock;

constexpr int16_t kDriveC = 0, kDriveA = 1, kDriveB = 2, kFirstRamDisk = 3;

// A disk's own state besides its files.
struct DiskState {
    bool formatted = true;  // a file system is on it (else InitSmartMediaInfo fails)
    int16_t fatType = 0;    // type of the last format (1, 6, 11); 0: as it came
    uint64_t sizeBytes = 0; // capacity
};

// One file of a drive as the host sees it.
struct DiskEntry {
    std::string path; // device path from the root, "\DIAG\X.BIN"
    uint64_t size = 0;
    bool folder = false;
};

class Disks {
  public:
    Disks(const Clock &clock, const std::string &stateDir, std::map<char, std::string> &driveTypes);
    ~Disks(); // removes the temporary folder
    // Removes the temporary folder now (a run that cannot end normally calls it first). The
    // folder's name holds the process id: the next run removes those of runs that were killed.
    void removeTempFolder();
    Disks(const Disks &) = delete;
    Disks &operator=(const Disks &) = delete;

    // --- drives ---
    [[nodiscard]] int16_t count() const;             // C:, A:, B: and the RAM disks
    [[nodiscard]] bool exists(int16_t drive) const;  // fitted: its drive.X is not none
    [[nodiscard]] char letter(int16_t drive) const;  // 0 for no such drive
    [[nodiscard]] int16_t number(char letter) const; // -1 for none
    [[nodiscard]] bool isCard(int16_t drive) const { return drive == kDriveA || drive == kDriveB; }
    // The file system can be used: fitted, with a usable card for a slot, formatted.
    [[nodiscard]] bool ready(int16_t drive) const;
    [[nodiscard]] bool writable(int16_t drive) const; // ready and not write-protected
    DiskState *state(int16_t drive);                  // null for no such drive
    [[nodiscard]] uint64_t size(int16_t drive) const;

    // --- the folders ---
    // The drive's host folder, created when missing; empty with *error set on failure.
    std::filesystem::path root(int16_t drive, std::string *error = nullptr);
    std::string userFolderC; // disk.C: a folder the user gives for C:, empty for the default
    // Runs once before C:'s folder is next used (the sample files of a C: that ends with the
    // run): a run that never looks at C: writes nothing there.
    std::function<void()> beforeUseOfC;

    // --- formatting ---
    int16_t format(int16_t drive, int16_t type); // 0 done; empties the folder
    int16_t lowFormat(int16_t drive);            // 0 done; the file system is gone

    // --- the FTL's device and the card slots ---
    bool changeFtlDevice(int16_t drive); // false: the FTL keeps serving its device
    // 0 formatted, 1 not formatted, 2 a card that cannot be used, 3 no such drive.
    int16_t initDisk(int16_t drive);

    // --- RAM disks ---
    int16_t createRamDisk(uint64_t size); // its drive number, or -1
    int16_t destroyRamDisk(char letter);  // 0, or -1

    // --- the host side ---
    // Every file and folder of the drive, folders first in each folder, by name.
    std::vector<DiskEntry> list(int16_t drive, std::string *error = nullptr);
    std::optional<std::vector<uint8_t>> readFile(int16_t drive, const std::string &path,
                                                 std::string *error = nullptr);
    // Creates the folders on the way; empty on success, else what failed.
    std::string writeFile(int16_t drive, const std::string &path, const std::vector<uint8_t> &data);
    // Writes the file only when the drive does not hold it yet (first start). Empty or error.
    std::string seedFile(int16_t drive, const std::string &path, const std::vector<uint8_t> &data);

    // --- paths ---
    struct Resolved {
        int16_t drive = -1;
        std::vector<std::string> parts; // device names from the root, as found or given
        std::filesystem::path host;     // inside the drive's folder
        bool exists = false;
    };
    // Resolves a device path against the current disk and its folder. False when the path is
    // malformed, names no fitted drive or would leave the disk's folder.
    bool resolve(const std::string &devicePath, Resolved *out, std::string *error = nullptr);

    // --- the program's view: current disk and folders (sdklib) ---
    int16_t currentDisk = kDriveC;
    int16_t setDisk(int16_t drive); // -1 when the drive is not there
    int16_t chdir(const std::string &path);
    std::string curdir(int16_t drive); // "\" or "\DIAG"
    int32_t findFirst(const std::string &pattern, uint16_t attrib, DgFindData *fd);
    int16_t findNext(int32_t handle, DgFindData *fd);
    int16_t findClose(int32_t handle);

    // --- open files (sdklib) ---
    void *open(const std::string &path, const std::string &mode);
    uint32_t read(void *file, void *buf, uint32_t size, uint32_t count);
    uint32_t write(void *file, const void *buf, uint32_t size, uint32_t count);
    int16_t seek(void *file, int32_t offset, int16_t origin);
    int32_t fileSize(void *file);
    int16_t close(void *file);
    [[nodiscard]] size_t openFiles() const { return files_.size(); }
    uint64_t usedBytes(int16_t drive); // the bytes of its files

    // --- the cards and the FTL ---
    std::array<CardSlot, 3> cards; // [1] A:, [2] B:; [0] unused
    // An image card's folder as copied out of its image: what changed goes back.
    std::array<CardImageCopy, 3> imageCopies;
    int16_t ftlDevice = kDriveC; // the device the FTL serves
    bool faultFtlSwitch = false, faultFtlOpen = false, faultLowFormat = false;
    bool faultFormat = false, faultCardMount = false, faultCardWrite = false;
    bool faultCardShortRead = false;
    bool faultRamDisk = false; // FTL_CreateRamDisk fails

  private:
    struct RamDisk {
        char letter;
        DiskState state;
    };
    struct OpenFile {
        int fd; // a handle of the host's files
        int16_t drive;
        bool writes;
        bool appends;
        std::filesystem::path host;
        std::unique_ptr<MappedReader> reader{}; // a file opened for reading only
    };
    struct Listing {
        std::vector<DgFindData> entries;
        size_t next = 0;
    };

    void unmapReaders(const std::filesystem::path &host);
    static int closeFile(OpenFile &f); // the host's close: 0 or -1

    const Clock &clock_;
    const std::string &stateDir_;
    std::map<char, std::string> &driveTypes_;
    std::array<DiskState, 3> fixed_; // C:, A:, B:
    std::vector<RamDisk> ram_;
    std::filesystem::path temp_;
    std::map<char, std::vector<std::string>> cwd_; // per drive letter, from the root
    std::map<uintptr_t, OpenFile> files_;
    uintptr_t nextFile_ = 0x2000;
    std::map<int32_t, Listing> listings_;
    int32_t nextListing_ = 1;

    std::filesystem::path tempFolder(std::string *error);
    OpenFile *find(void *file);
    // The size a file of the drive may grow to: the disk's room; on an image card the room
    // of its file system, in whole clusters.
    uint64_t sizeLimit(int16_t drive, uint64_t fileSize);
    void stamp(const std::filesystem::path &host); // last write = the device's clock
    void fillFind(const FileInfo &info, const std::string &name, DgFindData *fd);
};

// The find and folder calls on the disks.
class DiskFolders final : public FileSystem {
  public:
    explicit DiskFolders(Disks &disks) : disks_(disks) {}
    int16_t getDisk() override { return disks_.currentDisk; }
    int16_t setDisk(int16_t drive) override { return disks_.setDisk(drive); }
    int16_t chdir(const std::string &path) override { return disks_.chdir(path); }
    std::string curdir(int16_t drive) override { return disks_.curdir(drive); }
    int32_t findFirst(const std::string &pattern, uint16_t attrib, DgFindData *fd) override {
        return disks_.findFirst(pattern, attrib, fd);
    }
    int16_t findNext(int32_t handle, DgFindData *fd) override {
        return disks_.findNext(handle, fd);
    }
    int16_t findClose(int32_t handle) override { return disks_.findClose(handle); }

  private:
    Disks &disks_;
};

} // namespace sim

namespace sim {
class DriverTable;
class Scheduler;
// disk.*, card.*, ftl.device, the disk and card faults, and the "\\?\FTL" driver (its
// format spends the scheduler's time); the image cards' files saved with the state.
void RegisterStorageKeys(Registry &r, DriverTable &drivers, Disks &disks, Scheduler &scheduler,
                         PersistenceList &kept);
// Faults of this part (core/fault.h).
inline constexpr Fault kFaultRamDisk{"fault.ram_disk", "FTL_CreateRamDisk fails (-1)",
                                     "the RAM disks"};
inline constexpr Fault kFaultFtlSwitch{.key = "fault.ftl_switch",
                                       .doc = "FTL_ChangeDriver fails",
                                       .where = "the FTL",
                                       .more = "the FTL keeps serving its device"};
inline constexpr Fault kFaultFtlOpen{"fault.ftl_open", "opening \\\\?\\FTL fails",
                                     "the FTL driver"};
inline constexpr Fault kFaultLowFormat{
    .key = "fault.low_format",
    .doc = "the low-level format fails",
    .where = "the FTL driver",
    .more = "code 0x102 of the FTL driver fails; C: is left as it was"};
inline constexpr Fault kFaultFormat{.key = "fault.format",
                                    .doc = "FormatSmartMedia fails",
                                    .where = "the disks",
                                    .more = "the disk is left as it was"};
inline constexpr Fault kFaultCardMount{
    .key = "fault.card_mount",
    .doc = "a card never becomes ready",
    .where = "the card slots",
    .more = "`InitSmartMediaInfo` fails for the slots and their files cannot be opened"};
inline constexpr Fault kFaultCardWrite{.key = "fault.card_write",
                                       .doc = "writes to a card lose their data",
                                       .where = "the card slots",
                                       .more = "they report success and keep nothing"};
inline constexpr Fault kFaultCardShortRead{
    "fault.card_short_read", "reads from a card bring half the bytes asked", "the card slots"};

} // namespace sim
