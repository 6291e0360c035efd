// Reading the program's ELF file.
#include "elf/elf_file.h"

#include <elf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace sim::elf {

namespace {

// Turns a 32-bit ARM ELF executable into segments, an entry address and two address tables. The
// path runs from load, which reads the whole file, to parse, which checks the headers and copies
// the loadable segments, and on to readSymbols, which fills the symbol and mapping tables. Both
// tables end up sorted by address, and describe and thumbAt depend on that order for their binary
// searches. Errors travel back as text, with an empty string for success. Headers and symbol
// entries are read through ReadAt, which refuses a read that would pass the end of the file.
template <typename T>
bool ReadAt(const std::vector<uint8_t> &file, uint64_t offset, T *out) {
    if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
    std::memcpy(out, file.data() + offset, sizeof(T));
    return true;
}

std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", v);
    return buf;
}

} // namespace

std::string ElfFile::load(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read the program file " + path;
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    if (in.bad()) return "cannot read the program file " + path;
    if (std::string e = parse(file); !e.empty()) return path + ": " + e;
    return {};
}

std::string ElfFile::parse(const std::vector<uint8_t> &file) {
    Elf32_Ehdr eh;
    if (!ReadAt(file, 0, &eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0)
        return "not an ELF file";
    if (eh.e_ident[EI_CLASS] != ELFCLASS32 || eh.e_ident[EI_DATA] != ELFDATA2LSB ||
        eh.e_machine != EM_ARM || eh.e_type != ET_EXEC)
        return "not a 32-bit little-endian ARM executable";
    if (eh.e_phentsize != sizeof(Elf32_Phdr)) return "unexpected program header size";
    entry_ = eh.e_entry;
    segments_.clear();
    for (uint16_t i = 0; i < eh.e_phnum; ++i) {
        Elf32_Phdr ph;
        if (!ReadAt(file, uint64_t{eh.e_phoff} + uint64_t{i} * sizeof ph, &ph))
            return "program header " + std::to_string(i) + " lies outside the file";
        if (ph.p_type != PT_LOAD || ph.p_memsz == 0) continue;
        // The sizes are compared by subtraction or in 64 bits so that large header values cannot
        // wrap. A segment may end exactly at the top of the address space: vaddr 0xFFFFF000 with
        // size 0x1000 gives 0x100000000, which passes.
        if (ph.p_filesz > ph.p_memsz || ph.p_offset > file.size() ||
            file.size() - ph.p_offset < ph.p_filesz ||
            uint64_t{ph.p_vaddr} + ph.p_memsz > 0x100000000ULL)
            return "segment " + std::to_string(i) + " does not fit the file or the address space";
        Segment s;
        s.vaddr = ph.p_vaddr;
        s.memSize = ph.p_memsz;
        s.bytes.assign(file.begin() + ph.p_offset, file.begin() + ph.p_offset + ph.p_filesz);
        s.writable = (ph.p_flags & PF_W) != 0;
        s.executable = (ph.p_flags & PF_X) != 0;
        segments_.push_back(std::move(s));
    }
    if (segments_.empty()) return "no loadable segment";
    if (eh.e_shentsize == sizeof(Elf32_Shdr)) readSymbols(file, eh.e_shoff, eh.e_shnum);
    return {};
}

void ElfFile::readSymbols(const std::vector<uint8_t> &file, uint32_t shoff, uint16_t shnum) {
    symbols_.clear();
    mapping_.clear();
    for (uint16_t i = 0; i < shnum; ++i) {
        Elf32_Shdr sh, strings;
        if (!ReadAt(file, uint64_t{shoff} + uint64_t{i} * sizeof sh, &sh) ||
            sh.sh_type != SHT_SYMTAB || sh.sh_entsize != sizeof(Elf32_Sym) ||
            !ReadAt(file, uint64_t{shoff} + uint64_t{sh.sh_link} * sizeof strings, &strings))
            continue;
        for (uint32_t k = 0; k < sh.sh_size / sizeof(Elf32_Sym); ++k) {
            Elf32_Sym sym;
            if (!ReadAt(file, uint64_t{sh.sh_offset} + uint64_t{k} * sizeof sym, &sym)) break;
            uint64_t at = uint64_t{strings.sh_offset} + sym.st_name;
            if (sym.st_name >= strings.sh_size || at >= file.size()) continue;
            const char *begin = reinterpret_cast<const char *>(file.data() + at);
            // A name without a NUL stops at the end of the file.
            std::string name(begin, strnlen(begin, file.size() - at));
            int type = ELF32_ST_TYPE(sym.st_info);
            // These are the ARM ELF mapping symbols, which mark where a run of ARM code ($a) or
            // Thumb code ($t) begins; a suffix such as "$t.3" is allowed. The second character
            // alone decides the flag.
            if (name == "$a" || name == "$t" || name.rfind("$a.", 0) == 0 ||
                name.rfind("$t.", 0) == 0) {
                mapping_.emplace_back(sym.st_value, name[1] == 't');
                anyThumb_ = anyThumb_ || name[1] == 't';
            } else if (name == "$d" || name.rfind("$d.", 0) == 0) {
                // Data ends a Thumb run, so an address after $d is reported as not Thumb until the
                // next $t.
                mapping_.emplace_back(sym.st_value, false);
            } else if ((type == STT_FUNC || type == STT_OBJECT) && !name.empty()) {
                // Bit 0 of a Thumb function's symbol value marks the instruction set and is not
                // part of the address. Clearing it lets lookups compare real addresses, but
                // callers of address() get no Thumb bit.
                symbols_.push_back({name, sym.st_value & ~1u, sym.st_size, type == STT_FUNC});
            }
        }
    }
    std::sort(symbols_.begin(), symbols_.end(),
              [](const Symbol &a, const Symbol &b) { return a.addr < b.addr; });
    std::sort(mapping_.begin(), mapping_.end());
}

uint32_t ElfFile::address(const std::string &name) const {
    for (const Symbol &s : symbols_)
        if (s.name == name) return s.addr;
    return 0;
}

std::string ElfFile::describe(uint32_t addr) const {
    auto it = std::upper_bound(symbols_.begin(), symbols_.end(), addr,
                               [](uint32_t a, const Symbol &s) { return a < s.addr; });
    // The search starts at the last symbol at or below addr and walks down. A sized object that
    // ends before addr is skipped; a function is accepted even past its size. With a function at
    // 0x10100, address 0x1011c gives "+0x1c".
    while (it != symbols_.begin()) {
        --it;
        if (!it->function && it->size != 0 && addr - it->addr >= it->size) continue;
        if (addr - it->addr > 0x10000) break;
        char off[16];
        std::snprintf(off, sizeof off, "+0x%x", addr - it->addr);
        return it->name + off + " (" + Hex(addr) + ")";
    }
    return Hex(addr);
}

bool ElfFile::thumbAt(uint32_t addr) const {
    // Pairing addr with true puts the search past every entry at addr itself, so the entry before
    // it is the run that contains addr. An address below the first entry counts as ARM.
    auto it = std::upper_bound(mapping_.begin(), mapping_.end(), std::make_pair(addr, true));
    return it != mapping_.begin() && std::prev(it)->second;
}

} // namespace sim::elf
