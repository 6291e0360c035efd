// Factory settings block: its image, named fields, faults and tad.bin in the state folder.
#include "models/tad.h"

#include <cstdio>
#include <filesystem>
#include <limits>

#include "core/keys.h"
#include "core/state_files.h"
#include "models/lcd.h"

namespace sim {

namespace fs = std::filesystem;

// Holds the 512-byte factory block as raw bytes and gives access to it as little-endian words,
// padded text, a whole image or a state file. The named keys reach the fields through word,
// setWord, text and setText, so there is no second copy of a field to go stale. The two image
// functions rewrite the whole block, fields included, so a field set before them is lost. The
// fault counters sit beside the bytes and are used up by readFails and writeFails.
void FactoryBlock::factoryImage() {
    // The platform's own settings: a fixed pattern, so that a writer that clobbers bytes it
    // does not own is caught.
    for (size_t i = 0; i < kSize; ++i)
        bytes[i] = static_cast<uint8_t>((i * 37 + 11) & 0xFF);
    // The fields go in after the pattern, which covers their bytes too. The word 60 lands as 0x3C
    // at offset 34 and 0x00 at 35.
    setWord(kFrameRateAt, 60);
    setText(kNameAt, kNameSize, "STD");
    setWord(kContrastAt, 0x1A);
    setText(kSerialAt, kSerialSize, "<blank>");
}

void FactoryBlock::blank() {
    bytes.fill(0xFF);
}

bool FactoryBlock::isBlank() const {
    for (uint8_t b : bytes)
        if (b != 0xFF) return false;
    return true;
}

// Low byte first: 0x34 then 0x12 reads as 0x1234. The index is not checked, so at + 1 must stay
// below kSize.
uint16_t FactoryBlock::word(size_t at) const {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

void FactoryBlock::setWord(size_t at, uint16_t v) {
    bytes[at] = static_cast<uint8_t>(v & 0xFF);
    bytes[at + 1] = static_cast<uint8_t>(v >> 8);
}

std::string FactoryBlock::text(size_t at, size_t size) const {
    if (bytes[at] == 0xFF) return "<blank>";
    std::string out;
    for (size_t i = 0; i < size && bytes[at + i] != 0; ++i) {
        uint8_t c = bytes[at + i];
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

std::string FactoryBlock::setText(size_t at, size_t size, const std::string &v) {
    if (v == "<blank>") {
        std::fill_n(bytes.begin() + static_cast<long>(at), size, 0xFF);
        return {};
    }
    // Checked before the fill, so a refused value leaves the field as it was. Text of exactly size
    // bytes is stored with no NUL; text() then stops at the field's end.
    if (v.size() > size) return "at most " + std::to_string(size) + " characters";
    std::fill_n(bytes.begin() + static_cast<long>(at), size, 0);
    std::copy(v.begin(), v.end(), bytes.begin() + static_cast<long>(at));
    return {};
}

namespace {

// Zero means no fault, a positive count goes down by one a call, and a negative one stays, so -1
// never runs out. From 2, two calls fire the fault and the third returns false.
bool TakeFault(long long *counter, const Fault &fault) {
    if (*counter == 0) return false;
    if (*counter > 0) --*counter;
    return fault.fires();
}

} // namespace

bool FactoryBlock::readFails() {
    return TakeFault(&failReads, kFaultTadRead);
}

bool FactoryBlock::writeFails() {
    return TakeFault(&failWrites, kFaultTadWrite);
}

std::string FactoryBlock::load(const std::string &dir) {
    return LoadFixedStateFile((fs::path(dir) / kFileName).string(), "a factory settings block",
                              bytes.data(), kSize);
}

std::string FactoryBlock::save(const std::string &dir) const {
    // The length is passed explicitly because the block may hold zero bytes, which would end a
    // plain C string.
    return WriteStateFile((fs::path(dir) / kFileName).string(),
                          std::string(reinterpret_cast<const char *>(bytes.data()), kSize));
}

namespace {

// The lambdas copy get and set, which are gone once this function returns. The limits are those of
// uint16_t, so the cast in the setter loses nothing within them.
void WordKey(Registry &r, const std::string &name, std::function<uint16_t()> get,
             std::function<void(uint16_t)> set) {
    AddRangeKey(
        r, name, 0, 0xFFFF, [get] { return static_cast<long long>(get()); },
        [set](long long v) { set(static_cast<uint16_t>(v)); }, {}, "a 16-bit value");
}

void FaultCountKey(Registry &r, const std::string &name, long long *counter) {
    AddRangeKey(
        r, name, -1, std::numeric_limits<long long>::max(), [counter] { return *counter; },
        [counter](long long v) { *counter = v; }, {},
        "N (the next N calls fail) or -1 (every call)");
}

} // namespace

void RegisterFactoryKeys(Registry &r, FactoryBlock &t, Lcd &lcd, PersistenceList &kept) {
    using B = FactoryBlock;
    // Reads 0 as soon as one byte differs from 0xFF, so 0 does not mean that the block equals the
    // factory image.
    r.add(
        "tad.blank", [&t] { return std::string(t.isBlank() ? "1" : "0"); },
        [&t](const std::string &v) -> std::string {
            bool b;
            if (!ParseBool(v, &b))
                return "expected 1 (all 0xFF) or 0 (factory image), got '" + v + "'";
            if (b)
                t.blank();
            else
                t.factoryImage();
            return {};
        });
    r.add(
        "tad.name", [&t] { return t.text(B::kNameAt, B::kNameSize); },
        [&t](const std::string &v) { return t.setText(B::kNameAt, B::kNameSize, v); });
    r.add(
        "tad.serial", [&t] { return t.text(B::kSerialAt, B::kSerialSize); },
        [&t](const std::string &v) { return t.setText(B::kSerialAt, B::kSerialSize, v); });
    WordKey(
        r, "tad.contrast", [&t] { return t.word(B::kContrastAt); },
        [&t](uint16_t v) { t.setWord(B::kContrastAt, v); });
    WordKey(
        r, "tad.frame_rate", [&t] { return t.word(B::kFrameRateAt); },
        [&t](uint16_t v) { t.setWord(B::kFrameRateAt, v); });
    r.addReadOnly("tad.writes", [&t] { return std::to_string(t.writes); });
    FaultCountKey(r, kFaultTadRead.key, &t.failReads);
    FaultCountKey(r, kFaultTadWrite.key, &t.failWrites);
    WordKey(
        r, "lcd.frame_rate", [&lcd] { return lcd.frameRate; },
        [&lcd](uint16_t v) { lcd.frameRate = v; });
    kept.push_back(Persistence{[&t](const std::string &dir) { return t.load(dir); },
                               [&t](const std::string &dir) { return t.save(dir); },
                               {B::kFileName}});
}

} // namespace sim
