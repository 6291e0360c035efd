// Named state of the disks and cards, their faults, and the FTL driver "\\?\FTL".
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/keys.h"
#include "core/scheduler.h"
#include "disk/disk_names.h"
#include "models/card_image.h"
#include "models/disks.h"
#include "models/drivers.h"
#include "platform/ftl.h"

namespace sim {

namespace {

constexpr uint64_t kLowFormatUs = 3000000; // erasing every block of the flash disk

// "\\?\FTL": the low-level format of the internal flash.
class FtlDriver : public Driver {
  public:
    FtlDriver(Disks &disks, Scheduler &scheduler) : disks_(disks), scheduler_(scheduler) {}
    // The fault is recorded at the moment a program tries to open the driver, not when the flag is
    // set.
    bool open() override {
        if (disks_.faultFtlOpen) kFaultFtlOpen.fires();
        return !disks_.faultFtlOpen;
    }
    // This driver's format code answers 0 when done, as its callers expect.
    int16_t control(uint32_t code, const void *in, uint32_t inSize, void *, uint32_t,
                    uint32_t *returned) override {
        // Cleared before the checks, so a refused call also reports no bytes.
        if (returned) *returned = 0;
        // At least four bytes of input are demanded, though their value is not read here.
        if (code != kIoctlFtlLowFormat || !in || inSize < 4) return -1;
        // The three seconds pass on the simulated clock before the format, whatever lowFormat()
        // then answers.
        scheduler_.spend(kLowFormatUs);
        return disks_.lowFormat(kDriveC);
    }

  private:
    Disks &disks_;
    Scheduler &scheduler_;
};

// The position is the type code, so the order must not change: TypeName() and ParseType() both
// index by it.
const char *kTypeNames[] = {"other", "sd", "mmc", "sdhc"};

// Code 2 reads as "mmc"; a code past the table, such as 7, reads as its number, which ParseType()
// takes back.
std::string TypeName(uint16_t t) {
    return t < 4 ? kTypeNames[t] : std::to_string(t);
}

// Names are tried first and in either case, so "SDHC" gives 3; anything else has to be a number
// that fits 16 bits. On an error *out is left untouched.
std::string ParseType(const std::string &v, uint16_t *out) {
    for (uint16_t t = 0; t < 4; ++t)
        if (v == kTypeNames[t] ||
            (v.size() == std::strlen(kTypeNames[t]) && strcasecmp(v.c_str(), kTypeNames[t]) == 0)) {
            *out = t;
            return {};
        }
    long long n;
    if (ParseInt(v, &n) && n >= 0 && n <= 0xFFFF) {
        *out = static_cast<uint16_t>(n);
        return {};
    }
    return Expected("sd, mmc, sdhc, other or a type code 0..65535", v);
}

// A folder the user gives for C: becomes the disk: the device's format empties it. Only an
// empty folder (marked now) or one marked before is taken, and only when the device's disk
// can hold every name in it.
std::string ClaimDiskFolder(const std::filesystem::path &p) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path marker = p / kDiskMarker;
    // symlink_status does not follow links, so a link with the marker's name does not count as a
    // mark.
    if (!fs::is_regular_file(fs::symlink_status(marker, ec))) {
        // A folder that cannot be looked into is refused like one with files, since its contents
        // are unknown.
        if (!fs::is_empty(p, ec) || ec)
            return p.string() +
                   " holds files and is not marked as a disk: the device's format would delete "
                   "them\n  (to use this folder as the disk, create the file " +
                   marker.string() + ")";
        std::ofstream(marker) << "This folder is the C: disk of a simulated device (dgsim).\n";
        // Asks the disk instead of the stream whether the marker is there, because the later
        // starts will look for the file itself.
        if (!fs::is_regular_file(marker, ec))
            return "cannot mark " + p.string() + " as a disk: cannot write " + marker.string();
    }
    // Needed for a folder marked earlier too: files may have been put in since.
    return FindUnholdableName(p);
}

// Gives the slot a card whose files are a FAT image (empty: the slot's folder again). The
// image that was there gets the card's files back first.
std::string SetCardImage(Disks &disks, CardSlot &c, int16_t drive, const std::string &v) {
    std::string image;
    if (!v.empty()) {
        std::error_code ec;
        // Made absolute so that the image is still found if the working directory changes.
        image = std::filesystem::absolute(v, ec).string();
        // The new image is checked before the old one is touched, so a wrong path leaves the slot
        // as it was.
        if (std::string e = CheckCardImage(image); !e.empty()) return e;
    }
    CardImageCopy &copy = disks.imageCopies[static_cast<size_t>(drive)];
    if (!c.image.empty()) {
        std::filesystem::path folder = disks.root(drive);
        // If the files cannot be written back, the change stops here with the old image and its
        // folder still in place; going on would delete the only copy of what the device wrote.
        if (std::string e = CardFolderToImage(folder, c.image, &copy); !e.empty()) return e;
        std::error_code ec;
        // Emptied after the write-back, so that files of the old card do not mix with those of the
        // next.
        std::filesystem::remove_all(folder, ec);
    }
    c.image = image;
    // The record belongs to the image just left, so the next one starts with a blank record.
    copy = CardImageCopy{};
    if (image.empty()) return {};
    std::string error;
    std::filesystem::path folder = disks.root(drive, &error);
    if (folder.empty()) return error;
    if (std::string e = CardImageToFolder(image, folder, &copy); !e.empty()) {
        // The slot must not name an image whose files it failed to take: the save step in
        // RegisterStorageKeys() would otherwise write the folder over that image.
        c.image.clear();
        return e;
    }
    std::error_code ec;
    // The card is as large as its image file, whatever card.X.size said before, and the CSD is
    // rebuilt to match.
    c.sizeBytes = std::filesystem::file_size(image, ec);
    c.rebuildCsd();
    disks.state(drive)->formatted = true;
    return {};
}

// A key of one field of a card's CID, in the layout of the card's type: setting it rewrites
// the CID.
void AddCidKey(Registry &r, CardSlot &c, const std::string &name,
               std::function<std::string(const CidFields &)> get,
               std::function<std::string(CidFields *, const std::string &)> set) {
    // The setter changes a copy of the fields and stores it only when set() reports no error, so a
    // refused value leaves the CID as it was.
    r.add(
        name, [&c, get] { return get(c.fields()); },
        [&c, set](const std::string &v) -> std::string {
            CidFields f = c.fields();
            if (std::string e = set(&f, v); !e.empty()) return e;
            c.setFields(f);
            return {};
        });
}

// A number field of the CID, shown in hex.
void AddCidNumberKey(Registry &r, CardSlot &c, const std::string &name, long long max,
                     std::function<long long(const CidFields &)> get,
                     std::function<void(CidFields *, long long)> put) {
    AddHexKey(
        r, name, 0, max, 1, [&c, get] { return get(c.fields()); },
        [&c, put](long long n) {
            // Reads all fields and puts them all back, so the ones not named by this key keep
            // their values.
            CidFields f = c.fields();
            put(&f, n);
            c.setFields(f);
        },
        {});
}

// The name field holds 6 characters on an MMC and 5 on an SD card. Shorter and empty names pass;
// bytes outside 0x20..0x7E do not.
std::string SetProductName(const CardSlot &c, CidFields *f, const std::string &v) {
    size_t max = c.isMmc() ? 6 : 5;
    bool printable = true;
    for (char ch : v)
        printable = printable && ch >= 0x20 && ch <= 0x7E;
    if (!printable || v.size() > max)
        return Expected("at most " + std::to_string(max) + " printable characters", v);
    f->pnm = v;
    return {};
}

// The same field has two forms: on an MMC it is one byte written as two hex digits, on an SD card
// two characters taken as they are.
std::string SetOemId(const CardSlot &c, CidFields *f, const std::string &v) {
    if (c.isMmc()) {
        unsigned n;
        char extra;
        // The extra %c catches a bad second digit: "1x" converts 1 and then x, which makes two
        // items, and is refused.
        if (v.size() != 2 || std::sscanf(v.c_str(), "%2x%c", &n, &extra) != 1)
            return Expected("an MMC's OEM ID: 2 hex digits", v);
    } else if (v.size() != 2) {
        return Expected("an SD card's OEM/application ID: 2 characters", v);
    }
    f->oid = v;
    return {};
}

std::string SetCidDate(const CardSlot &c, CidFields *f, const std::string &v) {
    int y, m;
    char extra;
    // The ranges follow the width of the year field: 1997..2012 is 16 values, 2000..2255 is 256.
    int lo = c.isMmc() ? 1997 : 2000, hi = c.isMmc() ? 2012 : 2255;
    // The month may be 0..15, all that four bits hold, so a card with an impossible month can be
    // set up. Text after the month makes a third item and is refused.
    if (std::sscanf(v.c_str(), "%d-%d%c", &y, &m, &extra) != 2 || y < lo || y > hi || m < 0 ||
        m > 15)
        return Expected("YYYY-MM (years " + std::to_string(lo) + ".." + std::to_string(hi) + ")",
                        v);
    f->year = y;
    f->month = m;
    return {};
}

// card.X.mid, .psn, .pnm, .oid, .date: the CID's fields.
void AddCidFieldKeys(Registry &r, CardSlot &c, const std::string &k) {
    // The maximum equals the field's width, so the cast to 8 bits loses nothing; the 32-bit serial
    // number below works the same way.
    AddCidNumberKey(
        r, c, k + ".mid", 0xFF, [](const CidFields &f) { return f.mid; },
        [](CidFields *f, long long n) { f->mid = static_cast<uint8_t>(n); });
    AddCidNumberKey(
        r, c, k + ".psn", 0xFFFFFFFF, [](const CidFields &f) { return f.psn; },
        [](CidFields *f, long long n) { f->psn = static_cast<uint32_t>(n); });
    AddCidKey(
        r, c, k + ".pnm", [](const CidFields &f) { return f.pnm; },
        [&c](CidFields *f, const std::string &v) { return SetProductName(c, f, v); });
    AddCidKey(
        r, c, k + ".oid", [](const CidFields &f) { return f.oid; },
        [&c](CidFields *f, const std::string &v) { return SetOemId(c, f, v); });
    AddCidKey(
        r, c, k + ".date",
        [](const CidFields &f) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%04d-%02d", f.year, f.month);
            return std::string(buf);
        },
        [&c](CidFields *f, const std::string &v) { return SetCidDate(c, f, v); });
}

// card.X.cid or .csd: a register as 32 hex digits.
void AddRegisterKey(Registry &r, const std::string &name, std::array<uint8_t, 16> *bytes,
                    std::function<void()> after) {
    r.add(
        name, [bytes] { return HexRegister(*bytes); },
        [bytes, after](const std::string &v) -> std::string {
            // The follow-up runs only after the register was parsed, so a refused text does not
            // count as given.
            if (!ParseRegister(v, bytes)) return Expected("32 hex digits", v);
            after();
            return {};
        });
}

// Every key of one slot works on the same CardSlot, held by reference, so disks.cards must stay
// where it is for as long as the registry is used.
void AddCardKeys(Registry &r, Disks &disks, int16_t drive, const std::string &slot) {
    CardSlot &c = disks.cards[static_cast<size_t>(drive)];
    const std::string k = "card." + slot;
    // The words in the order of CardState.
    AddEnumKey(
        r, k, {"none", "present", "masked"}, [&c] { return static_cast<size_t>(c.state); },
        [&c](size_t i) { c.state = static_cast<CardState>(i); });
    AddFlagKey(r, k + ".wp", &c.writeProtected, "the card's write-protect switch is on");
    // The CSD carries the capacity, so a new size has to be followed by a rebuild or the two would
    // disagree.
    AddRangeKey(
        r, k + ".size", 512, 1ll << 42, [&c] { return static_cast<long long>(c.sizeBytes); },
        [&c](long long n) {
            c.sizeBytes = static_cast<uint64_t>(n);
            c.rebuildCsd();
        },
        {}, "the card's size in bytes (512 .. 2^42)");
    // Goes through setType() instead of writing the field, and a word that does not parse changes
    // nothing.
    r.add(
        k + ".type", [&c] { return TypeName(c.type); },
        [&c](const std::string &v) -> std::string {
            uint16_t t = 0;
            if (std::string e = ParseType(v, &t); !e.empty()) return e;
            c.setType(t);
            return {};
        });
    AddRegisterKey(r, k + ".cid", &c.cid, [] {});
    // Marks the CSD as set by the user, which the CID has no need of.
    AddRegisterKey(r, k + ".csd", &c.csd, [&c] { c.csdGiven = true; });
    AddCidFieldKeys(r, c, k);
    r.add(
        k + ".image", [&c] { return c.image; },
        [&disks, &c, drive](const std::string &v) { return SetCardImage(disks, c, drive, v); });
}

void AddDiskKeys(Registry &r, Disks &disks, int16_t drive) {
    const std::string k = std::string("disk.") + disks.letter(drive);
    // The keys keep this pointer, so the disk's state must not move while the registry is in use.
    DiskState *s = disks.state(drive);
    AddFlagKey(r, k + ".formatted", &s->formatted, "the disk holds a file system",
               KeyOptions{true, {}});
    r.add(
        k + ".fat", [s] { return std::to_string(s->fatType); },
        [s](const std::string &v) -> std::string {
            long long n;
            // Only these four codes are taken; others such as 12 are refused and the old type
            // stays.
            if (!ParseInt(v, &n) || (n != 0 && n != 1 && n != 6 && n != 11))
                return "expected 1 (FAT12), 6 (FAT16), 11 (FAT32) or 0, got '" + v + "'";
            s->fatType = static_cast<int16_t>(n);
            return {};
        },
        KeyOptions{true, {}});
}

} // namespace

// Ties the storage state to its names: keys for disks, cards and faults, a save hook for image
// cards, and the FTL driver. What is registered refers to disks, and the driver to scheduler as
// well, so both must outlive the registry, the driver table and the kept list.
void RegisterStorageKeys(Registry &r, DriverTable &drivers, Disks &disks, Scheduler &scheduler,
                         PersistenceList &kept) {
    for (int16_t drive : {kDriveC, kDriveA, kDriveB})
        AddDiskKeys(r, disks, drive);
    AddPathKey(
        r, "disk.C", [&disks] { return disks.userFolderC; },
        [&disks](const std::string &v) -> std::string {
            // Empty gives the disk back to the state folder and leaves the user's folder and its
            // marker alone.
            if (v.empty()) {
                disks.userFolderC.clear();
                return {};
            }
            std::error_code ec;
            std::filesystem::path p = std::filesystem::absolute(v, ec);
            // The folder has to exist already; a mistyped path is reported instead of being
            // created.
            if (ec || !std::filesystem::is_directory(p, ec))
                return "disk.C: '" + v +
                       "' is not a folder (create it first, or leave disk.C "
                       "empty for the state folder's disks/C)";
            // Claimed before it is stored, so a refused folder leaves the earlier choice in force.
            if (std::string e = ClaimDiskFolder(p); !e.empty()) return "disk.C: " + e;
            disks.userFolderC = p.string();
            return {};
        });
    r.add(
        "disk.C.size", [&disks] { return std::to_string(disks.state(kDriveC)->sizeBytes); },
        [&disks](const std::string &v) -> std::string {
            long long n;
            // The upper limit, 2^42 bytes, is 4 TiB, and the lower one is a single 512-byte
            // sector.
            if (!ParseInt(v, &n) || n < 512 || n > (1ll << 42))
                return "expected the size in bytes (512 .. 2^42), got '" + v + "'";
            disks.state(kDriveC)->sizeBytes = static_cast<uint64_t>(n);
            return {};
        });
    r.addReadOnly("disk.ram", [&disks] {
        std::string s;
        // RAM disks take the numbers from kFirstRamDisk up to the present count, so the list is
        // built at each read and is empty when there are none. Letters are parted by blanks.
        for (int16_t drv = kFirstRamDisk; drv < disks.count(); ++drv)
            s += (s.empty() ? "" : " ") + std::string(1, disks.letter(drv));
        return s;
    });
    r.addReadOnly("disk.current",
                  [&disks] { return std::string(1, disks.letter(disks.currentDisk)); });
    r.addReadOnly("ftl.device", [&disks] { return std::to_string(disks.ftlDevice); });
    AddCardKeys(r, disks, kDriveA, "A");
    AddCardKeys(r, disks, kDriveB, "B");
    // Image cards get their files back when the run's state is saved.
    kept.push_back(Persistence{
        [](const std::string &) { return std::string(); },
        [&disks](const std::string &) {
            std::string errors;
            for (int16_t drive : {kDriveA, kDriveB}) {
                const CardSlot &c = disks.cards[static_cast<size_t>(drive)];
                // A slot on an ordinary folder has nothing to copy back.
                if (c.image.empty()) continue;
                // Uses the same copy record that SetCardImage() had filled when it unpacked this
                // image.
                std::string e = CardFolderToImage(disks.root(drive), c.image,
                                                  &disks.imageCopies[static_cast<size_t>(drive)]);
                // One card's failure is noted and the loop goes on, so the other card is still
                // saved; the messages are joined one per line.
                if (!e.empty())
                    errors += (errors.empty() ? "" : "\n") + std::string("the files of card ") +
                              disks.letter(drive) + " (" + c.image + "): " + e;
            }
            return errors;
        }});
    AddFaultFlag(r, kFaultFtlSwitch, &disks.faultFtlSwitch);
    AddFaultFlag(r, kFaultFtlOpen, &disks.faultFtlOpen);
    AddFaultFlag(r, kFaultLowFormat, &disks.faultLowFormat);
    AddFaultFlag(r, kFaultFormat, &disks.faultFormat);
    AddFaultFlag(r, kFaultCardMount, &disks.faultCardMount);
    AddFaultFlag(r, kFaultCardWrite, &disks.faultCardWrite);
    AddFaultFlag(r, kFaultCardShortRead, &disks.faultCardShortRead);
    AddFaultFlag(r, kFaultRamDisk, &disks.faultRamDisk);
    // One driver object is shared by all who open the device, and it keeps no state of its own
    // beyond the two references.
    drivers.add(kDevFtl, std::make_shared<FtlDriver>(disks, scheduler));
}

} // namespace sim
