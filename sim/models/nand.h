// The device's flash: up to four NAND chips (parameters, bad-block map, pages), the boot
// area in the good blocks of chip 0, and the ROM that holds the system image from address 0
// and the two data-ROM sets from 0x100000. Contents are generated from the profile when first
// used, or loaded from image files; faults change what reads return, never what is stored.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "core/fault.h"
#include "flash/flash_image.h"

namespace sim {

class Registry;
class DriverTable;
class Ram;

struct NandChip {
    std::string name = "SIM-NAND-1G08";
    uint32_t sizeMb = 128;
    uint32_t blockSize = 0x20000;
    uint32_t pageSize = 2048;
    uint32_t cell = 0; // even SLC, odd MLC
    std::set<uint32_t> bad;
    // 64-bit: a chip of 2^31 MB in 128 KiB blocks has 2^34 of them, as the program counts.
    [[nodiscard]] uint64_t blocks() const {
        return blockSize ? (uint64_t{sizeMb} << 20) / blockSize : 0;
    }
};

class Flash {
  public:
    static constexpr int kMaxChips = 4;
    static constexpr uint32_t kPageUnit = 2048; // page numbers count 2048-byte units
    static constexpr uint32_t kAccess = 0x3;    // the access word of nand_get_params

    int chipCount = 1;
    std::array<NandChip, kMaxChips> chips;

    // Faults.
    bool faultBootSum = false;      // the stored boot sum reads one higher
    long long faultImageBlock = -1; // block of the system image in ROM with a byte changed
    long long faultRomBlock = -1;   // block of the data ROM (both sets, from 0)
    int faultRomSet = 0;            // 1 or 2: that set cannot be opened
    long long faultParams = -1;     // chip whose parameters cannot be read
    bool faultVnlOpen = false, faultVnlIoctl = false;
    [[nodiscard]] bool paramsReadable(uint32_t chip) const; // false under fault.nand_params

    // Contents. Setting a path loads and checks the file at once.
    [[nodiscard]] const std::string &bootVersion() const { return bootVersion_; }
    std::string setBootVersion(const std::string &v);
    [[nodiscard]] const std::string &bootImagePath() const { return bootPath_; }
    std::string setBootImage(const std::string &path); // empty: generated
    [[nodiscard]] const std::string &romImagePath() const { return romPath_; }
    std::string setRomImage(const std::string &path); // empty: generated
    // A ROM image already read (name: where it came from, as rom.image reports it).
    std::string setRomImage(const std::string &name, const flash::Bytes &contents);

    const flash::Bytes &boot(); // as stored
    const flash::RomParts &rom();
    [[nodiscard]] uint64_t romSize();

    // Reads as the device sees them (faults applied; a fault whose changed byte is read or
    // summed, or whose refusal is met, counts as fired for the fault sweep).
    // One or more pages of a chip from byte offset page * 2048; 0 done, else an error status.
    int16_t readPages(uint32_t chip, uint32_t page, uint8_t *dest, uint32_t count);
    uint8_t romByte(uint64_t addr);
    uint16_t romSum(uint64_t addr, uint32_t size);
    void romRead(uint64_t addr, uint8_t *dest, uint32_t size);
    // Where a set starts in ROM (index 0 or 1), if it can be opened.
    [[nodiscard]] std::optional<uint64_t> openableSet(uint64_t addr);

    // The system image in RAM: what the RAM holds from 0x30000000 when the device starts.
    // Without a ROM in use yet, the default image alone: the data sets wait until read.
    // Enough of it for its bytes in [from, upTo): a start that reaches upTo, or all of it;
    // the default image is built whole only when bytes of its trailer are asked for (the
    // header alone is read at every start).
    const flash::Bytes &ramImage(size_t from = 0, size_t upTo = SIZE_MAX);

  private:
    std::string bootVersion_ = "V1.00";
    std::string bootPath_, romPath_;
    std::optional<flash::Bytes> boot_;
    std::optional<flash::RomParts> rom_;
    flash::Bytes romFlat_;
    std::optional<flash::Bytes> defaultImage_; // rom().image of the default ROM, made first
    flash::Bytes defaultPrefix_;               // its start, until it is made whole
    std::optional<uint64_t> faultAddr(long long block, bool image);
    [[nodiscard]] uint8_t storedRomByte(uint64_t addr);
    [[nodiscard]] uint8_t changedRomByte(uint64_t addr); // faults applied, not counted
    void noteChangedBytesIn(uint64_t addr, uint64_t size);
};

// Open ROM files of _OpenFileEx.
struct RomFiles {
    struct File {
        uint64_t at, pos, size;
    };
    std::map<int32_t, File> open;
    int32_t next = 0x100;
};

// nand.*, rom.image, the NAND, boot and ROM faults, and the "\\?\VNL" driver.
void RegisterNandKeys(Registry &r, DriverTable &drivers, Flash &f, Ram &ram);

// Faults of this part (core/fault.h).
inline constexpr Fault kFaultBootSum{
    .key = "fault.boot_sum",
    .doc = "the stored boot sum reads one higher",
    .where = "the boot area",
    .more = "a spare byte of the tail reads one lower, so the area's sum stays"};
inline constexpr Fault kFaultImageBlock{
    .key = "fault.image_block",
    .doc = "block N of the system image in ROM reads one byte changed",
    .where = "the system image",
    .more =
        "the middle byte of the block; the RAM copy is sound. Block 0 is the one the device checks",
    .values = "N from 0, or none"};
inline constexpr Fault kFaultRomBlock{
    .key = "fault.rom_block",
    .doc = "block N of the data ROM reads one byte changed",
    .where = "the data ROM",
    .more = "the blocks of set 1, then those of set 2; the grid shows block N as N + 1",
    .values = "N from 0, or none"};
inline constexpr Fault kFaultRomSet{.key = "fault.rom_set",
                                    .doc = "that data-ROM set cannot be opened",
                                    .where = "the data ROM",
                                    .more = "1 or 2: `_OpenFileEx` fails for that set; 0: none",
                                    .values = "0, 1, 2"};
inline constexpr Fault kFaultNandParams{.key = "fault.nand_params",
                                        .doc = "the parameters of chip N cannot be read",
                                        .where = "the NAND chips",
                                        .more = "`nand_get_params` fails for that chip",
                                        .values = "N from 0, or none"};
inline constexpr Fault kFaultVnlOpen{"fault.vnl_open", "opening \\\\?\\VNL fails",
                                     "the VNL driver"};
inline constexpr Fault kFaultVnlIoctl{"fault.vnl_ioctl", "every \\\\?\\VNL control call fails",
                                      "the VNL driver"};

} // namespace sim
