// A 32-bit little-endian ARM executable as the device's loader reads it: the segments its
// program headers load, its entry, and its symbols (to name an address, to find the traps
// of the platform calls, to tell ARM code from Thumb code).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim::elf {

struct Segment {
    uint32_t vaddr = 0;
    uint32_t memSize = 0;
    std::vector<uint8_t> bytes; // the file's part; the rest up to memSize is zero
    bool writable = false, executable = false;
};

struct Symbol {
    std::string name;
    uint32_t addr = 0;
    uint32_t size = 0;
    bool function = false;
};

class ElfFile {
  public:
    // Empty on success, else what is wrong with the file.
    std::string load(const std::string &path);

    [[nodiscard]] uint32_t entry() const { return entry_; }
    [[nodiscard]] const std::vector<Segment> &segments() const { return segments_; }
    [[nodiscard]] const std::vector<Symbol> &symbols() const { return symbols_; }
    // The address of a named function or object; 0 when the file has none.
    [[nodiscard]] uint32_t address(const std::string &name) const;
    // "Name+0x1c" for the symbol at or below addr, or "0x0001234c" when none is near.
    [[nodiscard]] std::string describe(uint32_t addr) const;
    // True when addr lies in code the compiler marked as Thumb.
    [[nodiscard]] bool thumbAt(uint32_t addr) const;
    [[nodiscard]] bool hasThumb() const { return !mapping_.empty() && anyThumb_; }

  private:
    uint32_t entry_ = 0;
    std::vector<Segment> segments_;
    std::vector<Symbol> symbols_;                    // by address
    std::vector<std::pair<uint32_t, bool>> mapping_; // ($a / $t) starts, by address
    bool anyThumb_ = false;
    std::string parse(const std::vector<uint8_t> &file);
    void readSymbols(const std::vector<uint8_t> &file, uint32_t shoff, uint16_t shnum);
};

} // namespace sim::elf
