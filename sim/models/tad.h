// The factory settings block: 512 bytes of flash behind ReadTADInfo / WriteTADInfo, kept in
// the state folder as tad.bin, with its named fields and its read and write faults.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/fault.h"
#include "core/persistence.h"

namespace sim {

class Registry;
class Lcd;

class FactoryBlock {
  public:
    static constexpr size_t kSize = 512;
    static constexpr const char *kFileName = "tad.bin"; // in the state folder
    // Byte offsets of the fields the diagnostics use; the rest are the platform's settings.
    static constexpr size_t kFrameRateAt = 34, kNameAt = 132, kNameSize = 64;
    static constexpr size_t kContrastAt = 196, kSerialAt = 206, kSerialSize = 16;

    FactoryBlock() { factoryImage(); }

    std::array<uint8_t, kSize> bytes{};
    // The next N calls fail; -1: every call fails.
    long long failReads = 0, failWrites = 0;
    uint64_t writes = 0; // blocks stored since start

    void factoryImage(); // as a device leaves the factory, before its serial number
    void blank();        // all 0xFF: never written
    [[nodiscard]] bool isBlank() const;

    [[nodiscard]] uint16_t word(size_t at) const;
    void setWord(size_t at, uint16_t v);
    // A text field: "<blank>" when its first byte is 0xFF, else up to the first NUL or the
    // field's end, other bytes outside printable ASCII written as \xNN.
    [[nodiscard]] std::string text(size_t at, size_t size) const;
    // Stores text NUL-padded to the field, or 0xFF throughout for "<blank>". Error or empty.
    std::string setText(size_t at, size_t size, const std::string &v);

    // Takes one call's fault from its counter: true when this read or write fails.
    bool readFails();
    bool writeFails();

    std::string load(const std::string &dir); // tad.bin if present; empty or error
    [[nodiscard]] std::string save(const std::string &dir) const;
};

// tad.*, fault.tad_read, fault.tad_write, lcd.frame_rate; the tad.bin persistence.
void RegisterFactoryKeys(Registry &r, FactoryBlock &t, Lcd &lcd, PersistenceList &kept);

// Faults of this part (core/fault.h).
inline constexpr Fault kFaultTadRead{
    .key = "fault.tad_read",
    .doc = "the next N ReadTADInfo calls fail; -1: every call",
    .where = "the factory settings block",
    .more = "a failed call answers status 1 with the buffer cleared to zeros",
    .values = "N, or -1"};
inline constexpr Fault kFaultTadWrite{
    .key = "fault.tad_write",
    .doc = "the next N WriteTADInfo calls fail; -1: every call",
    .where = "the factory settings block",
    .more = "a failed call answers status 1; the stored block is kept",
    .values = "N, or -1"};

} // namespace sim
