// Named state of the flash (nand.*, rom.image, the flash faults) and the "\\?\VNL" driver.
#include <cstring>
#include <memory>
#include <sstream>

#include "core/keys.h"
#include "models/drivers.h"
#include "models/nand.h"
#include "models/ram.h"
#include "platform/nand.h"

namespace sim {

namespace {

// Answers control calls from the live chip table, so a key changed while the driver is in use
// shows at the next call. Every call returns 1 for success and 0 for refusal. The driver keeps
// only a reference, so the Flash must outlive it.
class VnlDriver : public Driver {
  public:
    explicit VnlDriver(Flash &f) : f_(f) {}
    bool open() override {
        // The fault is marked as fired only when an open is really refused.
        if (f_.faultVnlOpen) kFaultVnlOpen.fires();
        return !f_.faultVnlOpen;
    }
    int16_t control(uint32_t code, const void *in, uint32_t inSize, void *out, uint32_t outSize,
                    uint32_t *returned) override {
        // Cleared before any check, so each refusal below leaves a count of 0 bytes.
        if (returned) *returned = 0;
        // This comes before the fault test, so a call without an output buffer is refused without
        // counting the fault as met.
        if (!out) return 0;
        if (f_.faultVnlIoctl) {
            kFaultVnlIoctl.fires();
            return 0;
        }
        // The chip count needs no input, so it is answered before the input is checked; the other
        // codes start with a 4-byte chip index.
        if (code == kIoctlNandChipCount)
            return put(static_cast<uint32_t>(f_.chipCount), out, outSize, returned);
        uint32_t chip;
        if (!in || inSize < 4) return 0;
        std::memcpy(&chip, in, 4);
        // Keeps the index inside the chips array, and hides chips beyond nand.chips even if their
        // keys have been set.
        if (chip >= static_cast<uint32_t>(f_.chipCount)) return 0;
        const std::set<uint32_t> &bad = f_.chips[chip].bad;
        if (code == kIoctlNandBadCount)
            return put(static_cast<uint32_t>(bad.size()), out, outSize, returned);
        // The list is written whole or not at all: three bad blocks need 6 bytes, so a 4-byte
        // buffer is refused. An empty map succeeds with 0 bytes returned.
        if (code != kIoctlNandBadList || outSize < 2 * bad.size()) return 0;
        auto *list = static_cast<uint8_t *>(out);
        for (uint32_t b : bad) {
            // SetBad admits no number above 0xFFFF, so numbers set through the key fit in 16 bits.
            // The set hands them out ascending and without duplicates.
            uint16_t w = static_cast<uint16_t>(b);
            std::memcpy(list, &w, 2);
            list += 2;
        }
        if (returned) *returned = static_cast<uint32_t>(2 * bad.size());
        return 1;
    }

  private:
    Flash &f_;
    static int16_t put(uint32_t v, void *out, uint32_t outSize, uint32_t *returned) {
        if (outSize < 4) return 0;
        std::memcpy(out, &v, 4);
        if (returned) *returned = 4;
        return 1;
    }
};

// Clearing the lowest set bit leaves 0 only for a power of two: 4096 & 4095 is 0, but 6144 & 6143
// is 4096. Testing v > 0 first rules out zero and keeps v - 1 from overflowing.
bool IsPowerOfTwo(long long v) {
    return v > 0 && (v & (v - 1)) == 0;
}

// The text can be given back to SetBad, which reads "none" as an empty map.
std::string BadText(const std::set<uint32_t> &bad) {
    if (bad.empty()) return "none";
    std::string out;
    for (uint32_t b : bad) {
        if (!out.empty()) out += ' ';
        out += std::to_string(b);
    }
    return out;
}

std::string SetBad(NandChip &c, const std::string &v) {
    // Numbers gather in a local set that replaces the chip's map only after every word has passed,
    // so a refused value leaves the old map whole. Blank text gives an empty map.
    std::set<uint32_t> bad;
    std::string text = v;
    for (char &ch : text)
        if (ch == ',') ch = ' ';
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        if (word == "none" && bad.empty()) continue;
        long long n;
        if (!ParseInt(word, &n) || n < 0 || n > 0xFFFF)
            return "expected block numbers 0..65535 separated by blanks, or none; got '" + word +
                   "'";
        // The limit follows the chip's size and block size at this moment, so those keys should be
        // set first. The default 128 MB in 0x20000-byte blocks gives 1024 blocks, so 1023 is the
        // last number accepted.
        if (static_cast<uint64_t>(n) >= c.blocks())
            return "block " + word + " is past the chip's " + std::to_string(c.blocks()) +
                   " blocks";
        bad.insert(static_cast<uint32_t>(n));
    }
    c.bad = std::move(bad);
    return {};
}

// A key for a chip's number field with its own check.
void ChipNumber(Registry &r, const std::string &name, uint32_t *field,
                std::function<std::string(long long)> check) {
    // The accessors keep the field's address, so the field must outlive the registry's use of
    // them.
    r.add(
        name, [field] { return std::to_string(*field); },
        [field, check](const std::string &v) -> std::string {
            long long n;
            if (!ParseInt(v, &n)) return "expected a number, got '" + v + "'";
            // The check runs on the full long long before the narrowing cast, so a negative or
            // huge number is refused instead of wrapping into range.
            if (std::string e = check(n); !e.empty()) return e;
            *field = static_cast<uint32_t>(n);
            return {};
        });
}

// N from 0, or -1 / none for no fault.
void BlockFaultKey(Registry &r, const std::string &name, long long *field) {
    r.add(
        name, [field] { return *field < 0 ? std::string("none") : std::to_string(*field); },
        [field](const std::string &v) -> std::string {
            long long n;
            if (v == "none") {
                *field = -1;
                return {};
            }
            // A number is stored without an upper limit here; -1 is accepted and reads back as
            // "none".
            if (!ParseInt(v, &n) || n < -1) return Expected("a number from 0, or none", v);
            *field = n;
            return {};
        });
}

void RegisterChipKeys(Registry &r, Flash &f, int n) {
    // The lambdas below hold this reference. It stays good as long as the Flash does, because the
    // chips sit in a fixed array inside it.
    NandChip &c = f.chips[static_cast<size_t>(n)];
    std::string p = "nand." + std::to_string(n) + ".";
    r.add(
        p + "name", [&c] { return c.name; },
        [&c](const std::string &v) -> std::string {
            if (v.size() > 32) return "at most 32 characters";
            c.name = v;
            return {};
        });
    ChipNumber(r, p + "size_mb", &c.sizeMb, [](long long v) -> std::string {
        return v >= 1 && v <= 16384 ? "" : "expected MB 1..16384";
    });
    ChipNumber(r, p + "block_size", &c.blockSize, [&c](long long v) -> std::string {
        if (!IsPowerOfTwo(v) || v < 2048 || v > 0x400000)
            return "expected a power of two from 2048 to 4194304 bytes";
        // This check and the one for page_size together keep a page no larger than a block, so the
        // order of setting matters: going from 2048-byte pages in 4096-byte blocks to 8192-byte
        // pages needs the larger block first.
        return v < c.pageSize ? "a block holds at least one page (page_size first)" : "";
    });
    // The driver counts pages in 2048-byte units: smaller pages cannot be addressed.
    ChipNumber(r, p + "page_size", &c.pageSize, [&c](long long v) -> std::string {
        if (v != 2048 && v != 4096 && v != 8192) return "expected 2048, 4096 or 8192";
        return v > c.blockSize ? "a page is at most a block (block_size first)" : "";
    });
    ChipNumber(r, p + "cell", &c.cell, [](long long v) -> std::string {
        return v >= 0 && v <= 0xFFFF ? "" : "expected 0..65535 (even SLC, odd MLC)";
    });
    r.add(
        p + "bad", [&c] { return BadText(c.bad); },
        [&c](const std::string &v) { return SetBad(c, v); });
}

} // namespace

void RegisterNandKeys(Registry &r, DriverTable &drivers, Flash &f, Ram &ram) {
    r.add(
        "nand.chips", [&f] { return std::to_string(f.chipCount); },
        [&f](const std::string &v) -> std::string {
            long long n;
            if (!ParseInt(v, &n) || n < 1 || n > Flash::kMaxChips)
                return "expected 1..4 chips, got '" + v + "'";
            f.chipCount = static_cast<int>(n);
            return {};
        });
    // All four chips get keys whatever nand.chips says, so a chip can be described before the
    // count is raised to include it.
    for (int n = 0; n < Flash::kMaxChips; ++n)
        RegisterChipKeys(r, f, n);
    r.add(
        "nand.boot_version", [&f] { return f.bootVersion(); },
        [&f](const std::string &v) { return f.setBootVersion(v); });
    r.add(
        "nand.boot_image", [&f] { return f.bootImagePath(); },
        [&f](const std::string &v) { return f.setBootImage(v); });
    r.add(
        "rom.image", [&f] { return f.romImagePath(); },
        [&f, &ram](const std::string &v) {
            // The RAM model is told before the flash changes its image, since its start contents
            // are drawn from that image. The reload follows only on success, so a refused path
            // does not trigger it.
            ram.keepStartContents();
            std::string e = f.setRomImage(v);
            if (e.empty()) ram.reloadStartContents();
            return e;
        });
    // The return type is spelled out because a lambda would otherwise deduce a value and copy the
    // image. The range is passed on so that the flash can build only the part asked for.
    ram.startContents = [&f](size_t from, size_t upTo) -> const std::vector<uint8_t> & {
        return f.ramImage(from, upTo);
    };
    AddFaultFlag(r, kFaultBootSum, &f.faultBootSum);
    BlockFaultKey(r, kFaultImageBlock.key, &f.faultImageBlock);
    BlockFaultKey(r, kFaultRomBlock.key, &f.faultRomBlock);
    BlockFaultKey(r, kFaultNandParams.key, &f.faultParams);
    r.add(
        kFaultRomSet.key, [&f] { return std::to_string(f.faultRomSet); },
        [&f](const std::string &v) -> std::string {
            long long n;
            if (!ParseInt(v, &n) || n < 0 || n > 2)
                return "expected 1 or 2 (that set cannot be opened) or 0, got '" + v + "'";
            f.faultRomSet = static_cast<int>(n);
            return {};
        });
    AddFaultFlag(r, kFaultVnlOpen, &f.faultVnlOpen);
    AddFaultFlag(r, kFaultVnlIoctl, &f.faultVnlIoctl);
    drivers.add(kDevNand, std::make_shared<VnlDriver>(f));
}

} // namespace sim
