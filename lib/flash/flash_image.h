// What the device's flash holds, as bytes: the boot area with its tail (stored sum, boot
// version), the system image with its set-version record and block-checksum table, the two
// data-ROM sets, and checksummed files. Builds consistent contents from payloads and checks
// given contents block by block. Plain functions on byte vectors: the simulated flash and the
// host image tool share them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim::flash {

using Bytes = std::vector<uint8_t>;

// Boot area: logical data of chip 0 in good blocks.
constexpr uint32_t kBootSize = 0x40000;
constexpr uint32_t kBootTailAt = kBootSize - 16; // DgBootTail: sum, 2 spare bytes, version
constexpr uint32_t kBootVersionSize = 12;
constexpr uint32_t kBootBlankFrom = 0x2000, kBootBlankTo = 0x4000; // summed as 0xFF
constexpr uint32_t kBootPayloadMax = kBootTailAt;

// Set-version record and the table behind it.
constexpr uint32_t kSetvSize = 96;
constexpr uint32_t kSetvAltSizeAt = 48, kSetvTotalAt = 56, kSetvTotalHighAt = 60;
constexpr uint32_t kSetvBlockSizeAt = 64;

// System image: in RAM at 0x30000000 and in ROM from address 0; its size at byte 16 of its
// header; the record in its last 0x500 bytes. The data-ROM sets follow at 0x100000.
constexpr uint32_t kImageHeaderSize = 32, kImageSizeAt = 16;
constexpr uint32_t kImageTrailer = 0x500;
constexpr uint32_t kImageMax = 0x100000;
constexpr uint32_t kDataRomAt = 0x100000;

// A checksummed file: "MF" or "IF", 4 spare bytes, the sum at byte 6.
constexpr uint32_t kFileSumAt = 6, kFileHeaderSize = 8;

// The 16-bit byte sum the device's checks use.
uint16_t Sum16(const uint8_t *p, size_t n);
inline uint16_t Sum16(const Bytes &b) {
    return Sum16(b.data(), b.size());
}

uint16_t Le16(const uint8_t *p);
uint32_t Le32(const uint8_t *p);
void PutLe32(uint8_t *p, uint32_t v);

// Deterministic bytes that differ from byte to byte.
Bytes PseudoRandom(size_t n, uint32_t seed);

// --- boot area ---
// payload (at most kBootPayloadMax bytes, padded with 0xFF) and a version of at most 12
// characters; the stored sum is made right. Empty or what is wrong.
std::string BuildBoot(const Bytes &payload, const std::string &version, Bytes *out);
uint16_t BootComputedSum(const Bytes &boot); // the device's sum: 0x2000..0x3FFF as 0xFF
uint16_t BootStoredSum(const Bytes &boot);
std::string BootVersion(const Bytes &boot);
void SetBootVersion(Bytes *boot, const std::string &version); // and makes the sum right again

// --- sets (system image and data-ROM sets) ---
struct BlockCheck {
    unsigned index;  // from 0
    uint32_t offset; // within the set
    uint32_t size;
    uint16_t stored, computed;
};
struct SetInfo {
    uint64_t total = 0; // nTotalSz (or the alternative size)
    uint32_t blockSize = 0;
    uint32_t count = 0;
};
// The device counts a set's blocks in 15 bits: a set of more fails its check.
constexpr uint32_t kMaxSetBlocks = 0x7FFF;
// Reads the record at recordAt of a set. Empty or what is wrong with it. SplitRom reads every
// record this way (dgsim and dgflash both read a ROM through it), so a ROM that splits is one
// whose blocks can be counted.
std::string ReadSetv(const Bytes &set, uint32_t recordAt, SetInfo *info);
// Each block of a set against its table entry (the set starts at byte 0 of `set`).
std::string CheckSet(const Bytes &set, uint32_t recordAt, std::vector<BlockCheck> *blocks);

// A system image from a payload: header (size at byte 16), payload, trailer with the record
// and table. size is a multiple of blockSize, at most kImageMax.
std::string BuildImage(const Bytes &payload, uint32_t blockSize, Bytes *out);
uint32_t ImageSize(const Bytes &image); // the header's size field (0 when too short)
inline uint32_t ImageRecordAt(uint32_t size) {
    return size - kImageTrailer;
}

// A data-ROM set from a payload: record at byte 0, table, then the payload.
std::string BuildDataSet(const Bytes &payload, uint32_t blockSize, Bytes *out);
// The set's size in ROM as the program computes it from its record.
uint64_t SetSize(const SetInfo &info);

// The whole ROM: the image at 0, padding to 0x100000, the two sets.
std::string BuildRom(const Bytes &image, const Bytes &set1, const Bytes &set2, Bytes *out);
// Splits a ROM into its parts (copies). Empty or what is wrong (names the part).
struct RomParts {
    Bytes image, set1, set2;
    uint64_t set2At = 0;
};
std::string SplitRom(const Bytes &rom, RomParts *parts);

// --- checksummed files ---
// kind "MF" or "IF"; the header's sum is made right.
Bytes BuildSumFile(const char *kind, const Bytes &payload);
bool HasSumHeader(const Bytes &file);
uint16_t FileStoredSum(const Bytes &file);

// The sample files of disk C: (device paths).
struct SampleFile {
    std::string path;
    Bytes data;
};
std::vector<SampleFile> SampleFiles();

// The contents a device leaves the factory with: deterministic, every sum right.
Bytes DefaultBoot(const std::string &version);
Bytes DefaultRom();
Bytes DefaultImage(); // the system image of DefaultRom(), built alone
// Its first min(n, kDefaultImagePrefixMax) bytes (at least the header), made without the
// rest: everything before the trailer.
constexpr size_t kDefaultImagePrefixMax = kImageMax - kImageTrailer;
Bytes DefaultImagePrefix(size_t n);

} // namespace sim::flash
