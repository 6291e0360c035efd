// Flash contents: building consistent boot areas, images, data sets and checksummed files,
// and checking given ones block by block.
#include "flash/flash_image.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace sim::flash {

// Builds and checks flash contents whose 16-bit sums lie inside the bytes they cover. The builders
// lay out payload and headers first and seal last, because sealing sums what is in place and then
// picks a stored value and spare bytes that keep the total true. Boot areas and files carry one
// such sum; images and data sets carry a record and a table with a sum per block. BuildRom joins
// an image and two sets, and SplitRom finds them again from their own size fields. The Default
// functions derive repeatable sample contents from fixed seeds.
uint16_t Le16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t Le32(const uint8_t *p) {
    // The casts come before the shifts, since shifting a byte of 0x80 or more by 24 would overflow
    // a signed int.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void PutLe32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

Bytes PseudoRandom(size_t n, uint32_t seed) {
    Bytes out(n);
    // The shifts and xors below map 0 to 0, so a zero seed would give nothing but zeros.
    uint32_t x = seed ? seed : 0x9E3779B9;
    // Plain pointers and a word per store: megabytes of it at every device start, in
    // unoptimised builds too.
    uint8_t *p = out.data();
    // Bytes covered by whole words: for n = 10 this is 8, and the last two come from one more step
    // below.
    size_t whole = n & ~size_t{3};
    for (size_t i = 0; i < whole; i += 4) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        if constexpr (std::endian::native == std::endian::little)
            std::memcpy(p + i, &x, 4);
        else
            PutLe32(p + i, x);
    }
    if (whole < n) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Takes the low bytes first, as a full word would store them, so a shorter run is a prefix
        // of a longer one with the same seed. DefaultImagePrefix depends on this.
        for (size_t k = 0; whole + k < n; ++k)
            p[whole + k] = static_cast<uint8_t>(x >> (8 * k));
    }
    return out;
}

namespace {

// A 16-bit sum stored little-endian inside the bytes it covers: with s the sum of the other
// bytes, storing the high byte h and spare bytes that add up to d makes the total 256h
// (the stored value with a low byte of 0) when s + d = 255h. Such an h exists with d <= 510.
struct SelfSum {
    uint8_t high;
    uint16_t spare; // what the spare bytes must add up to
};

SelfSum SolveSelfSum(uint16_t others) {
    // Up to 65025 a high byte of at most 255 is enough. Above that, high is 0 and the spare bytes
    // bring the total to 65536, which wraps to 0; 65026 needs the largest spare, 510.
    if (others <= 255u * 255u) {
        // Rounds up so that the spare is not negative. For others = 1000, h is 4 and the spare 20:
        // 1000 + 4 + 20 = 1024, which is 4 * 256.
        uint8_t h = static_cast<uint8_t>((others + 254u) / 255u);
        return {h, static_cast<uint16_t>(255u * h - others)};
    }
    return {0, static_cast<uint16_t>(0x10000u - others)};
}

// Writes the solution: the stored value at sumAt (low byte 0) and the spare bytes.
void StoreSelfSum(uint8_t *sumAt, uint8_t *spare, size_t spareCount, uint16_t others) {
    // others must be the sum taken with the stored value and the spare bytes at zero.
    SelfSum s = SolveSelfSum(others);
    sumAt[0] = 0;
    sumAt[1] = s.high;
    unsigned left = s.spare;
    for (size_t i = 0; i < spareCount; ++i) {
        // Fills greedily: 510 becomes 255 and 255, 20 becomes 20 and 0. Two spare bytes therefore
        // suffice for every solution.
        spare[i] = static_cast<uint8_t>(std::min(left, 255u));
        left -= spare[i];
    }
}

uint16_t BootSumOf(const Bytes &boot) {
    // The blank range counts as 0xFF per byte whatever it holds, so changes there leave the sum
    // alone.
    uint32_t s = Sum16(boot.data(), kBootBlankFrom) +
                 Sum16(boot.data() + kBootBlankTo, boot.size() - kBootBlankTo) +
                 0xFFu * (kBootBlankTo - kBootBlankFrom);
    return static_cast<uint16_t>(s);
}

void SealBoot(Bytes *boot) {
    uint8_t *tail = boot->data() + kBootTailAt;
    // Clears the old sum and spare bytes, which BootSumOf would otherwise count among the others.
    std::memset(tail, 0, 4);
    StoreSelfSum(tail, tail + 2, 2, BootSumOf(*boot));
}

uint32_t CountOf(uint64_t total, uint32_t blockSize) {
    // Rounds up, so a short last block counts; a block size of 0 gives 0 instead of a division by
    // zero.
    return blockSize ? static_cast<uint32_t>((total + blockSize - 1) / blockSize) : 0;
}

// Writes the record and the table of a set whose bytes are all in place: every block's sum,
// the block holding the table made right through its own entry's spare high half.
std::string SealSet(Bytes *set, uint32_t recordAt, uint32_t blockSize) {
    uint64_t total = set->size();
    uint32_t count = CountOf(total, blockSize);
    uint32_t tableAt = recordAt + kSetvSize;
    if (blockSize == 0) return "the block size is 0";
    // 4ull makes the product 64-bit, so a large count cannot wrap and pass.
    if (tableAt + 4ull * count > total) return "the block table does not fit in the set";
    uint32_t home = tableAt / blockSize;
    // Needed because filling the table changes the sum of the block that holds it. Over two
    // blocks, the entries of both would depend on each other.
    if ((tableAt + 4 * count - 1) / blockSize != home)
        return "the record and its block table must lie in one block (block size too small)";
    uint8_t *rec = set->data() + recordAt;
    // Clears the alternate size, which ReadSetv falls back on when the main total is 0.
    std::memset(rec + kSetvAltSizeAt, 0, 8);
    PutLe32(rec + kSetvTotalAt, static_cast<uint32_t>(total));
    PutLe32(rec + kSetvTotalHighAt, static_cast<uint32_t>(total >> 32));
    PutLe32(rec + kSetvBlockSizeAt, blockSize);
    // Leaves the home block's own entry at zero, as StoreSelfSum requires of the sum it is given.
    std::memset(set->data() + tableAt, 0, 4ull * count);
    auto blockSum = [&](uint32_t k) {
        uint64_t off = uint64_t{k} * blockSize;
        return Sum16(set->data() + off,
                     static_cast<size_t>(std::min<uint64_t>(blockSize, total - off)));
    };
    // The other blocks' entries go in first, since they are part of the home block and count in
    // its sum.
    for (uint32_t k = 0; k < count; ++k)
        if (k != home) PutLe32(set->data() + tableAt + 4 * k, blockSum(k));
    uint8_t *entry = set->data() + tableAt + 4 * home;
    // The entry's low half gets the sum and its high half the spare bytes; CheckSet reads the low
    // half alone.
    StoreSelfSum(entry, entry + 2, 2, blockSum(home));
    return {};
}

} // namespace

std::string BuildBoot(const Bytes &payload, const std::string &version, Bytes *out) {
    if (payload.size() > kBootPayloadMax)
        return "the boot payload is " + std::to_string(payload.size()) + " bytes, at most " +
               std::to_string(kBootPayloadMax) + " fit before the boot tail";
    if (version.size() > kBootVersionSize) return "the boot version is at most 12 characters";
    Bytes boot(kBootSize, 0xFF);
    std::copy(payload.begin(), payload.end(), boot.begin());
    // Four bytes for the sum and its spare, then 12 for the version, zero-padded.
    std::memset(boot.data() + kBootTailAt, 0, 16);
    std::copy(version.begin(), version.end(), boot.begin() + kBootTailAt + 4);
    SealBoot(&boot);
    *out = std::move(boot);
    return {};
}

uint16_t BootComputedSum(const Bytes &boot) {
    // A wrong size gives 0 here and in BootStoredSum, so a match means something only for a boot
    // area of the right size.
    return boot.size() == kBootSize ? BootSumOf(boot) : 0;
}

uint16_t BootStoredSum(const Bytes &boot) {
    return boot.size() == kBootSize ? Le16(boot.data() + kBootTailAt) : 0;
}

std::string BootVersion(const Bytes &boot) {
    if (boot.size() != kBootSize) return {};
    const char *v = reinterpret_cast<const char *>(boot.data() + kBootTailAt + 4);
    // A version of the full 12 characters has no terminating zero, hence the bounded length.
    return std::string(v, strnlen(v, kBootVersionSize));
}

void SetBootVersion(Bytes *boot, const std::string &version) {
    uint8_t *v = boot->data() + kBootTailAt + 4;
    std::memset(v, 0, kBootVersionSize);
    // Cuts a long version, where BuildBoot refuses it. The boot area must have its full size, and
    // it is sealed again because the tail has changed.
    std::memcpy(v, version.data(), std::min<size_t>(version.size(), kBootVersionSize));
    SealBoot(boot);
}

std::string ReadSetv(const Bytes &set, uint32_t recordAt, SetInfo *info) {
    // Widened to 64 bits so that a large recordAt cannot wrap past the test.
    if (uint64_t{recordAt} + kSetvSize > set.size()) return "too short for its 96-byte record";
    const uint8_t *rec = set.data() + recordAt;
    uint64_t total = Le32(rec + kSetvTotalAt) | uint64_t{Le32(rec + kSetvTotalHighAt)} << 32;
    if (total == 0)
        total = Le32(rec + kSetvAltSizeAt) | uint64_t{Le32(rec + kSetvAltSizeAt + 4)} << 32;
    info->total = total;
    info->blockSize = Le32(rec + kSetvBlockSizeAt);
    if (info->blockSize == 0) return "its record gives a block size of 0";
    if (total == 0) return "its record gives a total size of 0";
    // Rounded up without adding first: a total near 2^64 must not wrap to a few blocks.
    uint64_t count = total / info->blockSize + (total % info->blockSize != 0);
    if (count > 0xFFFFFFFFull)
        return "its record gives " + std::to_string(count) + " blocks, more than 2^32";
    info->count = static_cast<uint32_t>(count);
    // Covers the record and table but not the blocks themselves; callers compare the total with
    // the bytes they have.
    if (recordAt + kSetvSize + 4 * count > set.size()) return "its block table runs past its end";
    return {};
}

namespace {
// The record of a set that holds exactly its bytes: read, and its total within them.
std::string ReadWholeSetv(const Bytes &set, uint32_t recordAt, SetInfo *info) {
    if (std::string e = ReadSetv(set, recordAt, info); !e.empty()) return e;
    // Keeps the block reads in CheckSet within the set. Bytes beyond the total are accepted.
    if (info->total > set.size())
        return "its record gives " + std::to_string(info->total) + " bytes, only " +
               std::to_string(set.size()) + " are there";
    return {};
}
} // namespace

// An empty result means that the record could be read, not that the sums agree: stored and
// computed sums go side by side into blocks for the caller to compare.
std::string CheckSet(const Bytes &set, uint32_t recordAt, std::vector<BlockCheck> *blocks) {
    SetInfo info;
    if (std::string e = ReadWholeSetv(set, recordAt, &info); !e.empty()) return e;
    blocks->clear();
    const uint8_t *table = set.data() + recordAt + kSetvSize;
    for (uint32_t k = 0; k < info.count; ++k) {
        uint64_t off = uint64_t{k} * info.blockSize;
        uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(info.blockSize, info.total - off));
        blocks->push_back({k, static_cast<uint32_t>(off), size, Le16(table + 4 * k),
                           Sum16(set.data() + off, size)});
    }
    return {};
}

std::string BuildImage(const Bytes &payload, uint32_t blockSize, Bytes *out) {
    if (blockSize == 0) return "the block size is 0";
    uint64_t need = uint64_t{kImageHeaderSize} + payload.size() + kImageTrailer;
    // Rounds up to whole blocks: a payload of 1000 bytes needs 32 + 1000 + 1280 = 2312, which
    // becomes 65536 with blocks of 0x10000.
    uint64_t size = (need + blockSize - 1) / blockSize * blockSize;
    if (size > kImageMax)
        return "the system image would be " + std::to_string(size) + " bytes, at most " +
               std::to_string(kImageMax) + " fit before the data ROM";
    Bytes img(static_cast<size_t>(size), 0xFF);
    static const char kName[] = "DG SYSTEM IMAGE";
    std::memset(img.data(), 0, kImageHeaderSize);
    std::memcpy(img.data(), kName, sizeof kName - 1);
    PutLe32(img.data() + kImageSizeAt, static_cast<uint32_t>(size));
    std::copy(payload.begin(), payload.end(), img.begin() + kImageHeaderSize);
    uint32_t recordAt = ImageRecordAt(static_cast<uint32_t>(size));
    std::memset(img.data() + recordAt, 0, kImageTrailer);
    // Comes last because the header, payload and padding all count in the block sums.
    if (std::string e = SealSet(&img, recordAt, blockSize); !e.empty()) return e;
    *out = std::move(img);
    return {};
}

uint32_t ImageSize(const Bytes &image) {
    return image.size() >= kImageHeaderSize ? Le32(image.data() + kImageSizeAt) : 0;
}

std::string BuildDataSet(const Bytes &payload, uint32_t blockSize, Bytes *out) {
    if (blockSize == 0) return "the block size is 0";
    uint32_t count = 1;
    uint64_t total = 0;
    // The table's size depends on the block count and the count on the total, so both are
    // recomputed until they agree. DefaultRom's first set starts with one entry, finds 3 blocks,
    // adds two entries and finds 3 again.
    for (int i = 0; i < 8; ++i) {
        total = kSetvSize + 4ull * count + payload.size();
        uint32_t c = CountOf(total, blockSize);
        if (c == count) break;
        count = c;
    }
    if (count > 0x7FFF) return "the data set would have more than 32767 blocks";
    Bytes set(static_cast<size_t>(total), 0);
    std::copy(payload.begin(), payload.end(), set.begin() + kSetvSize + 4 * count);
    // With the record at 0 the table must fit in the first block, so a small block size can fail
    // here.
    if (std::string e = SealSet(&set, 0, blockSize); !e.empty()) return e;
    *out = std::move(set);
    return {};
}

uint64_t SetSize(const SetInfo &info) {
    if (info.blockSize == 0) return 0;
    uint64_t last = info.total % info.blockSize;
    // For a count from ReadSetv this equals the total: 0x401234 in blocks of 0x200000 gives 2 *
    // 0x200000 + 0x1234.
    return last ? (info.count - 1ull) * info.blockSize + last
                : uint64_t{info.count} * info.blockSize;
}

std::string BuildRom(const Bytes &image, const Bytes &set1, const Bytes &set2, Bytes *out) {
    if (image.size() > kImageMax) return "the system image is larger than 0x100000 bytes";
    Bytes rom(kDataRomAt, 0xFF);
    std::copy(image.begin(), image.end(), rom.begin());
    rom.insert(rom.end(), set1.begin(), set1.end());
    // The second set follows the first without padding, so its place depends on the first one's
    // length.
    rom.insert(rom.end(), set2.begin(), set2.end());
    *out = std::move(rom);
    return {};
}

std::string SplitRom(const Bytes &rom, RomParts *parts) {
    // The image starts the ROM, so its header can be read from there; a ROM too short for one
    // gives 0 and is reported next.
    uint32_t size = ImageSize(rom);
    if (rom.size() < kImageHeaderSize) return "system image: shorter than its 32-byte header";
    if (size < kImageHeaderSize + kImageTrailer || size > kImageMax)
        return "system image: its header gives a size of " + std::to_string(size) +
               " bytes; it must lie between 1312 and 1048576";
    if (size > rom.size()) return "system image: the file ends before the image's size";
    // Copied before its record is read, so that the total is checked against the image and not the
    // whole ROM.
    parts->image.assign(rom.begin(), rom.begin() + size);
    SetInfo info;
    if (std::string e = ReadWholeSetv(parts->image, ImageRecordAt(size), &info); !e.empty())
        return "system image: " + e;
    // The set's record is read in place: only the set itself is copied, not the rest of the ROM.
    auto slice = [&](uint64_t at, Bytes *set, const char *name) -> std::string {
        if (at >= rom.size()) return std::string(name) + ": missing (the file ends before it)";
        SetInfo si;
        if (std::string e = ReadSetv(rom, static_cast<uint32_t>(at), &si); !e.empty())
            return std::string(name) + ": " + e;
        uint64_t len = SetSize(si);
        // at is below rom.size() here, so the subtraction cannot wrap, while at + len could for a
        // huge total.
        if (len > rom.size() - at) return std::string(name) + ": the file ends inside the set";
        auto from = rom.begin() + static_cast<long>(at);
        set->assign(from, from + static_cast<long>(len));
        return {};
    };
    if (std::string e = slice(kDataRomAt, &parts->set1, "data set 1"); !e.empty()) return e;
    // Known once set 1 has been read. When set 2 then fails, the image and set 1 stay filled in.
    parts->set2At = kDataRomAt + parts->set1.size();
    return slice(parts->set2At, &parts->set2, "data set 2");
}

Bytes BuildSumFile(const char *kind, const Bytes &payload) {
    Bytes f(kFileHeaderSize + payload.size(), 0);
    f[0] = static_cast<uint8_t>(kind[0]);
    f[1] = static_cast<uint8_t>(kind[1]);
    std::copy(payload.begin(), payload.end(), f.begin() + kFileHeaderSize);
    // The sum is taken while the stored value and the four spare bytes are still zero.
    StoreSelfSum(f.data() + kFileSumAt, f.data() + 2, 4, Sum16(f));
    return f;
}

bool HasSumHeader(const Bytes &file) {
    return file.size() >= 2 && (file[0] == 'M' || file[0] == 'I') && file[1] == 'F';
}

uint16_t FileStoredSum(const Bytes &file) {
    return file.size() >= kFileHeaderSize ? Le16(file.data() + kFileSumAt) : 0;
}

std::vector<SampleFile> SampleFiles() {
    std::string readme = "Diagnostics files of this device.\r\n";
    return {
        {"\\DIAG\\FONT.BIN", BuildSumFile("MF", PseudoRandom(40000, 0xF11E0001))},
        {"\\DIAG\\DATA\\TABLE.DAT", BuildSumFile("IF", PseudoRandom(5000, 0xF11E0002))},
        {"\\README.TXT", Bytes(readme.begin(), readme.end())},
    };
}

Bytes DefaultBoot(const std::string &version) {
    Bytes boot;
    // Code everywhere, the 8 KiB that the sum skips included.
    BuildBoot(PseudoRandom(kBootPayloadMax - 0x1000, 0xB0070001), version, &boot);
    return boot;
}

namespace {
// Shared so that DefaultImagePrefix gives the same bytes as the start of DefaultImage.
constexpr uint32_t kDefaultImageSeed = 0x1A6E0001;
}

Bytes DefaultImage() {
    constexpr uint32_t kImageBlock = 0x10000;
    Bytes image;
    // The payload fills the image to exactly kImageMax, leaving no padding before the trailer.
    BuildImage(PseudoRandom(kImageMax - kImageHeaderSize - kImageTrailer, kDefaultImageSeed),
               kImageBlock, &image);
    return image;
}

// The header and the payload's start: the sums and the block table are all in the trailer.
Bytes DefaultImagePrefix(size_t n) {
    n = std::min<size_t>(n, kDefaultImagePrefixMax);
    Bytes out(kImageHeaderSize, 0);
    static const char kName[] = "DG SYSTEM IMAGE";
    std::memcpy(out.data(), kName, sizeof kName - 1);
    // Must equal the size that BuildImage writes for DefaultImage.
    PutLe32(out.data() + kImageSizeAt, kImageMax);
    // The header comes whole even for a smaller n: asking for 10 bytes gives 32.
    if (n <= kImageHeaderSize) return out;
    Bytes payload = PseudoRandom(n - kImageHeaderSize, kDefaultImageSeed);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes DefaultRom() {
    constexpr uint32_t kSetBlock = 0x200000;
    Bytes image = DefaultImage(), set1, set2, rom;
    // The first set ends in a short block, the second in a full one.
    BuildDataSet(PseudoRandom(2 * kSetBlock + 0x1234 - kSetvSize - 12, 0xDA7A0001), kSetBlock,
                 &set1);
    // The 8 is two table entries, which makes the total exactly two blocks; the first set's 12 is
    // three entries.
    BuildDataSet(PseudoRandom(2 * kSetBlock - kSetvSize - 8, 0xDA7A0002), kSetBlock, &set2);
    BuildRom(image, set1, set2, &rom);
    return rom;
}

} // namespace sim::flash
