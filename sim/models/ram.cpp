// Main RAM model: lazily filled contents and data-line faults.
#include "models/ram.h"

#include <cstdio>

#include "core/registry.h"

namespace sim {

uint16_t *Ram::words() {
    if (!words_) {
        words_.reset(new uint16_t[kSize / 2]); // every halfword is written below
        // What a running system leaves behind: no two neighbours alike, the same every run.
        // Plain pointers: every device start fills all 8 MiB, in unoptimised builds too.
        uint32_t x = 0x2545F491;
        for (uint16_t *w = words_.get(), *end = w + kSize / 2; w != end; ++w) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            *w = static_cast<uint16_t>(x);
        }
        reloadStartContents();
    }
    return words_.get();
}

void Ram::reloadStartContents() {
    if (!words_) return;
    if (startContents) {
        const std::vector<uint8_t> &b = startContents();
        size_t n = b.size() < kSize ? b.size() : kSize;
        const uint8_t *from = b.data();
        uint16_t *to = words_.get();
        for (size_t i = 0; i + 1 < n; i += 2)
            to[i / 2] = static_cast<uint16_t>(from[i] | from[i + 1] << 8);
    }
    applyFaults();
}

uint16_t Ram::read16(uint32_t phys) {
    uint16_t v = words()[(phys - kBase) / 2];
    for (const DgPhysFault &f : faults_)
        if (phys >= f.dwFrom && phys < f.dwTo) {
            uint16_t stuck = static_cast<uint16_t>((v & ~f.wMask) | (f.wValue & f.wMask));
            if (stuck != v) kFaultRamStuck.fires();
            v = stuck;
        }
    return v;
}

void Ram::write16(uint32_t phys, uint16_t value) {
    words()[(phys - kBase) / 2] = value;
}

std::vector<uint16_t> Ram::snapshot(uint32_t phys, uint32_t size) {
    const uint16_t *w = words() + (phys - kBase) / 2;
    return {w, w + size / 2};
}

void Ram::applyFaults() {
    if (!words_) return;
    for (const DgPhysFault &f : faults_) {
        uint32_t from = f.dwFrom < kBase ? kBase : f.dwFrom;
        uint32_t to = f.dwTo > kBase + kSize ? kBase + kSize : f.dwTo;
        for (uint32_t p = from & ~1u; p < to; p += 2) {
            uint16_t &w = words_[(p - kBase) / 2];
            w = static_cast<uint16_t>((w & ~f.wMask) | (f.wValue & f.wMask));
        }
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
