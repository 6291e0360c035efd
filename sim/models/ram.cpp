// Main RAM model: lazily filled contents and data-line faults.
#include "models/ram.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/registry.h"

namespace sim {

namespace {

// The fill's generator: xorshift32, one step per halfword. It is linear over the bits, so
// the state at the start of any block is its start state times a power of the step's
// matrix: each block is filled on its own with the values a fill from the base would give.
constexpr uint32_t kFillSeed = 0x2545F491;

uint32_t Step(uint32_t x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

using BitMatrix = std::array<uint32_t, 32>; // column j: the image of bit j

uint32_t Apply(const BitMatrix &m, uint32_t v) {
    uint32_t out = 0;
    for (int j = 0; j < 32; ++j)
        if ((v >> j) & 1) out ^= m[static_cast<size_t>(j)];
    return out;
}

BitMatrix Times(const BitMatrix &a, const BitMatrix &b) {
    BitMatrix out{};
    for (size_t j = 0; j < 32; ++j)
        out[j] = Apply(a, b[j]);
    return out;
}

BitMatrix StepsMatrix(uint32_t steps) {
    BitMatrix step{}, out{};
    for (size_t j = 0; j < 32; ++j) {
        step[j] = Step(1u << j);
        out[j] = 1u << j;
    }
    for (; steps != 0; steps >>= 1) {
        if (steps & 1) out = Times(out, step);
        step = Times(step, step);
    }
    return out;
}

const std::vector<uint32_t> &BlockSeeds() {
    static const std::vector<uint32_t> seeds = [] {
        BitMatrix jump = StepsMatrix(Ram::kBlockBytes / 2);
        std::vector<uint32_t> out(Ram::kBlocks);
        uint32_t x = kFillSeed;
        for (uint32_t &seed : out) {
            seed = x;
            x = Apply(jump, x);
        }
        return out;
    }();
    return seeds;
}

void ApplyFault(const DgPhysFault &f, uint16_t *words, uint32_t fromOff, uint32_t toOff) {
    uint32_t from = f.dwFrom < Ram::kBase ? 0 : f.dwFrom - Ram::kBase;
    uint32_t to = f.dwTo > Ram::kBase + Ram::kSize ? Ram::kSize : f.dwTo - Ram::kBase;
    if (f.dwTo <= Ram::kBase) return;
    from = std::max(from, fromOff) & ~1u;
    to = std::min(to, toOff);
    for (uint32_t p = from; p < to; p += 2) {
        uint16_t &w = words[p / 2];
        w = static_cast<uint16_t>((w & ~f.wMask) | (f.wValue & f.wMask));
    }
}

} // namespace

uint16_t *Ram::base() {
    if (!words_) {
        // The host's pages are taken only as blocks are filled.
        words_.reset(new uint16_t[kSize / 2]);
        filled_.assign(kBlocks, false);
        applyFaults(); // faults set before the first use stick from now on
    }
    return words_.get();
}

void Ram::noteMapped(uint32_t phys, uint32_t size) const {
    for (const DgPhysFault &f : faults_)
        if (f.dwFrom < phys + size && f.dwTo > phys) kFaultRamStuck.fires();
}

uint16_t *Ram::span(uint32_t phys, uint32_t size) {
    uint16_t *w = base();
    fillRange(phys - kBase, size);
    return w + (phys - kBase) / 2;
}

void Ram::fillRange(uint32_t offset, uint32_t size) {
    if (size == 0) return;
    for (uint32_t b = offset / kBlockBytes, last = (offset + size - 1) / kBlockBytes; b <= last;
         ++b)
        if (!filled_[b]) fill(b);
}

// What a running system leaves behind: no two neighbours alike, the same every run; then
// the image and the faults, as on a RAM filled whole.
void Ram::fill(uint32_t block) {
    filled_[block] = true;
    uint32_t x = BlockSeeds()[block];
    // Plain pointers: unoptimised builds fill at speed too.
    for (uint16_t *w = words_.get() + block * (kBlockBytes / 2), *end = w + kBlockBytes / 2;
         w != end; ++w) {
        x = Step(x);
        *w = static_cast<uint16_t>(x);
    }
    overlayStartContents(block);
    for (const DgPhysFault &f : faults_)
        ApplyFault(f, words_.get(), block * kBlockBytes, (block + 1) * kBlockBytes);
}

void Ram::overlayStartContents(uint32_t block) {
    if (!startContents) return;
    size_t from = size_t{block} * kBlockBytes, end = from + kBlockBytes;
    const std::vector<uint8_t> &b = startContents(from, end);
    size_t n = std::min<size_t>(b.size(), kSize);
    uint16_t *w = words_.get();
    for (size_t i = from; i < end && i + 1 < n; i += 2) // a last odd byte is not put in
        w[i / 2] = static_cast<uint16_t>(b[i] | b[i + 1] << 8);
}

void Ram::keepStartContents() {
    if (!words_ || !startContents) return;
    fillRange(0, static_cast<uint32_t>(std::min<size_t>(startContents(0, SIZE_MAX).size(), kSize)));
}

void Ram::reloadStartContents() {
    if (!words_) return;
    for (uint32_t b = 0; b < kBlocks; ++b)
        if (filled_[b]) overlayStartContents(b);
    applyFaults();
}

uint16_t Ram::read16(uint32_t phys) {
    uint16_t v = *span(phys, 2);
    for (const DgPhysFault &f : faults_)
        if (phys >= f.dwFrom && phys < f.dwTo) {
            uint16_t stuck = static_cast<uint16_t>((v & ~f.wMask) | (f.wValue & f.wMask));
            if (stuck != v) kFaultRamStuck.fires();
            v = stuck;
        }
    return v;
}

void Ram::write16(uint32_t phys, uint16_t value) {
    *span(phys, 2) = value;
}

std::vector<uint16_t> Ram::snapshot(uint32_t phys, uint32_t size) {
    const uint16_t *w = span(phys, size);
    return {w, w + size / 2};
}

// The stored bits take the faulty values at once: the blocks a fault covers are filled.
void Ram::applyFaults() {
    if (!words_) return;
    for (const DgPhysFault &f : faults_) {
        uint32_t from = f.dwFrom < kBase ? 0 : f.dwFrom - kBase;
        uint32_t to = f.dwTo > kBase + kSize ? kSize : f.dwTo - kBase;
        if (f.dwTo <= kBase || from >= kSize) continue;
        fillRange(from, to - from);
        ApplyFault(f, words_.get(), 0, kSize);
    }
}

namespace {

bool ParseU32(const std::string &text, uint32_t *out) {
    long long v;
    if (!ParseInt(text, &v) || v < 0 || v > 0xFFFFFFFFLL) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

std::string ParseFault(const std::string &item, DgPhysFault *f) {
    size_t dash = item.find('-'), colon = item.find(':'), eq = item.find('=');
    if (dash == std::string::npos || colon == std::string::npos || eq == std::string::npos ||
        !(dash < colon && colon < eq))
        return "expected FROM-TO:MASK=VALUE, got '" + item + "'";
    uint32_t from, to, mask, value;
    if (!ParseU32(item.substr(0, dash), &from) ||
        !ParseU32(item.substr(dash + 1, colon - dash - 1), &to) ||
        !ParseU32(item.substr(colon + 1, eq - colon - 1), &mask) ||
        !ParseU32(item.substr(eq + 1), &value))
        return "numbers expected in '" + item + "'";
    if (from >= to) return "empty range in '" + item + "' (FROM must be below TO)";
    if (mask > 0xFFFF || value > 0xFFFF) return "MASK and VALUE are 16-bit in '" + item + "'";
    *f = DgPhysFault{from, to, static_cast<uint16_t>(mask), static_cast<uint16_t>(value)};
    return {};
}

std::string Trim(const std::string &s) {
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

} // namespace

std::string Ram::setFaults(const std::string &spec) {
    std::vector<DgPhysFault> list;
    std::string rest = Trim(spec);
    if (rest == "none") rest.clear();
    size_t start = 0;
    while (start < rest.size()) {
        size_t end = rest.find(';', start);
        if (end == std::string::npos) end = rest.size();
        std::string item = Trim(rest.substr(start, end - start));
        start = end + 1;
        if (item.empty()) continue;
        DgPhysFault f;
        if (std::string e = ParseFault(item, &f); !e.empty()) return e;
        list.push_back(f);
    }
    faults_ = std::move(list);
    applyFaults();
    return {};
}

std::string Ram::faultsText() const {
    std::string out;
    char buf[64];
    for (const DgPhysFault &f : faults_) {
        std::snprintf(buf, sizeof buf, "%s0x%08X-0x%08X:0x%04X=0x%04X", out.empty() ? "" : ";",
                      f.dwFrom, f.dwTo, f.wMask, f.wValue);
        out += buf;
    }
    return out.empty() ? "none" : out;
}

void RegisterRamKeys(Registry &r, Ram &ram) {
    r.add(
        kFaultRamStuck.key, [&ram] { return ram.faultsText(); },
        [&ram](const std::string &v) { return ram.setFaults(v); });
}

} // namespace sim
