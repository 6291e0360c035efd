// The emulated processor on Unicorn. Hooks only record what happened and stop the run: the
// platform calls are served outside the emulator, where C++ may unwind and call back in.
#include "elf/arm_machine.h"

#include <unicorn/unicorn.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace sim::elf {

namespace {

// Runs ARM code on Unicorn and reports why each run ended. The constructor opens the engine and
// installs the hooks; map and mapThroughCalls then attach host buffers and note them in regions_,
// which the address translations search. During run, a hook that meets a trap or a fault calls
// stopWith, which keeps the reason in stop_ and asks the engine to stop, and run hands that reason
// back. The buffers stay the caller's and must outlive their use by the engine.
constexpr uint32_t kIntSvc = 2; // the emulator's number of the supervisor-call exception

// Pads to eight digits, so 0x1000 prints as 0x00001000; a full 64-bit value takes 19 bytes with
// its terminator and still fits.
std::string Hex(uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%08llx", static_cast<unsigned long long>(v));
    return buf;
}

const char *AccessName(uc_mem_type type) {
    switch (type) {
    case UC_MEM_READ:
    case UC_MEM_READ_UNMAPPED:
    case UC_MEM_READ_PROT:
        return "read";
    case UC_MEM_WRITE:
    case UC_MEM_WRITE_UNMAPPED:
    case UC_MEM_WRITE_PROT:
        return "write";
    default:
        return "instruction fetch";
    }
}

// Indexed by the register numbers of the header: 0 to 15 for r0 to pc, then kRegCpsr = 16. The
// order must stay in step with that enum.
const int kRegIds[] = {UC_ARM_REG_R0,  UC_ARM_REG_R1,  UC_ARM_REG_R2,  UC_ARM_REG_R3, UC_ARM_REG_R4,
                       UC_ARM_REG_R5,  UC_ARM_REG_R6,  UC_ARM_REG_R7,  UC_ARM_REG_R8, UC_ARM_REG_R9,
                       UC_ARM_REG_R10, UC_ARM_REG_R11, UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR,
                       UC_ARM_REG_PC,  UC_ARM_REG_CPSR};

void OnInterrupt(uc_engine *uc, uint32_t intno, void *self) {
    auto *m = static_cast<ArmMachine *>(self);
    if (intno != kIntSvc) {
        m->stopWith(StopKind::Fault, "processor exception " + std::to_string(intno));
        return;
    }
    // The trap's number is in the instruction just executed.
    uint32_t pc = m->reg(kRegPc);
    bool thumbMode = m->thumb();
    uint32_t insn = 0;
    // The pc is already past the svc, so it is read back from one instruction earlier. In ARM
    // state 0xEF000012 gives trap 0x12 from the low 24 bits; in Thumb state 0xDF05 gives 5 from
    // the low 8, with the upper half of insn still zero from its start value.
    uc_mem_read(uc, thumbMode ? pc - 2 : pc - 4, &insn, thumbMode ? 2 : 4);
    m->stopWith(StopKind::Trap, {}, thumbMode ? (insn & 0xFF) : (insn & 0xFFFFFF));
}

void OnBlock(uc_engine *, uint64_t addr, uint32_t size, void *self) {
    static_cast<ArmMachine *>(self)->countBlock(static_cast<uint32_t>(addr), size);
}

// The ARM926 either faults or rotates on a misaligned word or halfword access; the emulator
// would quietly do neither, so any such access stops the run.
void OnAccess(uc_engine *, uc_mem_type type, uint64_t addr, int size, int64_t, void *self) {
    // Sizes are powers of two, so size - 1 masks the offset bits: 4 bytes at 0x1002 leave 2 and
    // stop the run, while a single byte has mask 0 and passes at any address.
    if ((addr & static_cast<uint64_t>(size - 1)) == 0) return;
    static_cast<ArmMachine *>(self)->stopWith(StopKind::Fault,
                                              "misaligned " + std::to_string(size) + "-byte " +
                                                  AccessName(type) + " at " + Hex(addr));
}

bool OnBadAccess(uc_engine *, uc_mem_type type, uint64_t addr, int size, int64_t, void *self) {
    bool prot = type == UC_MEM_READ_PROT || type == UC_MEM_WRITE_PROT || type == UC_MEM_FETCH_PROT;
    static_cast<ArmMachine *>(self)->stopWith(
        StopKind::Fault, std::string(prot ? "forbidden " : "unmapped ") + std::to_string(size) +
                             "-byte " + AccessName(type) + " at " + Hex(addr));
    // False tells Unicorn that the access was not made good, so uc_emu_start ends with an error;
    // run returns the reason recorded above instead of that error.
    return false;
}

// The accesses of memory mapped through calls. The hook above sees each access as the program
// makes it; a misaligned one arrives here split into aligned pieces, so these cannot tell.
uint64_t ReadThrough(uc_engine *, uint64_t offset, unsigned size, void *host) {
    // The offset counts from the region's base, and host is the buffer given to uc_mmio_map, so
    // the two simply add up.
    const uint8_t *p = static_cast<const uint8_t *>(host) + offset;
    switch (size) {
    case 1:
        return *p;
    case 2: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case 4: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    default: {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }
    }
}

// The value arrives in 64 bits whatever the access size; narrowing it first makes the copy write
// just the bytes stored and leave their neighbours alone.
void WriteThrough(uc_engine *, uint64_t offset, unsigned size, uint64_t value, void *host) {
    uint8_t *p = static_cast<uint8_t *>(host) + offset;
    switch (size) {
    case 1:
        *p = static_cast<uint8_t>(value);
        break;
    case 2: {
        auto v = static_cast<uint16_t>(value);
        std::memcpy(p, &v, 2);
        break;
    }
    case 4: {
        auto v = static_cast<uint32_t>(value);
        std::memcpy(p, &v, 4);
        break;
    }
    default:
        std::memcpy(p, &value, 8);
    }
}

void Check(uc_err e, const char *what) {
    if (e != UC_ERR_OK) throw std::runtime_error(std::string(what) + ": " + uc_strerror(e));
}

} // namespace

ArmMachine::ArmMachine() {
    Check(uc_open(UC_ARCH_ARM, UC_MODE_ARM, &uc_), "starting the ARM emulator");
    // Done right after opening, as Unicorn takes the processor model only before the engine is
    // initialised.
    Check(uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_926), "choosing the ARM926 model");
    uc_hook h;
    // A range whose begin (1) is above its end (0) means all addresses to Unicorn. The handle h is
    // reused because no hook is removed singly; they go with the engine.
    Check(uc_hook_add(uc_, &h, UC_HOOK_INTR, reinterpret_cast<void *>(&OnInterrupt), this, 1, 0),
          "hooking traps");
    Check(uc_hook_add(uc_, &h, UC_HOOK_BLOCK, reinterpret_cast<void *>(&OnBlock), this, 1, 0),
          "hooking blocks");
    Check(uc_hook_add(uc_, &h, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                      reinterpret_cast<void *>(&OnAccess), this, 1, 0),
          "hooking memory accesses");
    Check(uc_hook_add(uc_, &h, UC_HOOK_MEM_INVALID, reinterpret_cast<void *>(&OnBadAccess), this, 1,
                      0),
          "hooking bad accesses");
}

ArmMachine::~ArmMachine() {
    if (uc_) uc_close(uc_);
}

std::string ArmMachine::map(const Region &r, bool writable, bool executable) {
    uint32_t prot = UC_PROT_READ | (writable ? UC_PROT_WRITE : 0) | (executable ? UC_PROT_EXEC : 0);
    uc_err e = uc_mem_map_ptr(uc_, r.base, r.size, prot, r.host);
    if (e != UC_ERR_OK)
        return "cannot map " + r.name + " at " + Hex(r.base) + ": " + uc_strerror(e);
    regions_.push_back(r);
    // The argument, not the flag in the caller's Region, decides what is recorded, so that the
    // entry agrees with the protection just mapped.
    regions_.back().writable = writable;
    return {};
}

std::string ArmMachine::mapThroughCalls(const Region &r) {
    // The host buffer is passed twice, once for each callback.
    uc_err e = uc_mmio_map(uc_, r.base, r.size, &ReadThrough, r.host, &WriteThrough, r.host);
    if (e != UC_ERR_OK)
        return "cannot map " + r.name + " at " + Hex(r.base) + ": " + uc_strerror(e);
    regions_.push_back(r);
    regions_.back().writable = true;
    return {};
}

uint32_t ArmMachine::reg(int r) const {
    uint32_t v = 0;
    uc_reg_read(uc_, kRegIds[r], &v);
    return v;
}

void ArmMachine::setReg(int r, uint32_t value) {
    uc_reg_write(uc_, kRegIds[r], &value);
}

std::vector<uint32_t> ArmMachine::saveRegisters() const {
    std::vector<uint32_t> regs(17);
    for (int r = 0; r < 17; ++r)
        regs[static_cast<size_t>(r)] = reg(r);
    return regs;
}

void ArmMachine::restoreRegisters(const std::vector<uint32_t> &regs) {
    // The status register goes first because its mode bits select which banked sp and lr the
    // following writes reach.
    setReg(kRegCpsr, regs[kRegCpsr]);
    for (int r = 0; r < 16; ++r)
        setReg(r, regs[static_cast<size_t>(r)]);
}

// The result points into regions_, so mapping another region may invalidate it.
const Region *ArmMachine::regionOf(uint32_t addr) const {
    // The unsigned difference checks both ends at once: for base 0x30000000, address 0x2FFFFFFF
    // wraps to 0xFFFFFFFF and fails.
    for (const Region &r : regions_)
        if (addr - r.base < r.size) return &r;
    return nullptr;
}

uint8_t *ArmMachine::host(uint32_t addr, uint32_t size) const {
    const Region *r = regionOf(addr);
    // Compares with the room left rather than adding addr and size, which could overflow: at
    // offset 0xFF0 of a 0x1000-byte region 16 bytes pass and 17 give null.
    if (!r || size > r->size - (addr - r->base)) return nullptr;
    return r->host + (addr - r->base);
}

bool ArmMachine::guest(const void *host, uint32_t *addr) const {
    // Compared as integers, since ordering pointers into unrelated buffers is unspecified. If
    // regions share host memory, the one mapped first answers.
    auto p = reinterpret_cast<uintptr_t>(host);
    for (const Region &r : regions_) {
        auto lo = reinterpret_cast<uintptr_t>(r.host);
        if (p >= lo && p - lo < r.size) {
            *addr = r.base + static_cast<uint32_t>(p - lo);
            return true;
        }
    }
    return false;
}

void ArmMachine::stopWith(StopKind kind, std::string fault, uint32_t trap) {
    if (stopped_) return; // the first reason stands
    stopped_ = true;
    stop_.kind = kind;
    stop_.fault = std::move(fault);
    stop_.trap = trap;
    stop_.pc = reg(kRegPc);
    // This only requests the stop, so another hook may still run before uc_emu_start returns; the
    // stopped_ check above covers that.
    uc_emu_stop(uc_);
}

StopInfo ArmMachine::run(uint32_t pc, bool thumbMode, uint32_t returnAddr) {
    stopped_ = false;
    stop_ = StopInfo{};
    // Unicorn takes bit 0 of the start address as the Thumb state: 0x8000 becomes 0x8001. The two
    // zeros set no limit on time or instruction count.
    uc_err e = uc_emu_start(uc_, thumbMode ? (pc | 1) : pc, returnAddr, 0, 0);
    // Must come before the engine's own result is looked at: a trap may end without an engine
    // error, away from returnAddr, and would read as a fault. The caller gets a copy, so a later
    // run may reset stop_.
    if (stopped_) return stop_;
    uint32_t at = reg(kRegPc);
    // No error only says that the engine stopped; the pc tells whether it got to the return
    // address.
    if (e == UC_ERR_OK)
        return {at == returnAddr ? StopKind::Returned : StopKind::Fault, 0,
                at == returnAddr ? "" : "the run stopped by itself", at};
    std::string what = e == UC_ERR_INSN_INVALID ? "undefined instruction" : uc_strerror(e);
    return {StopKind::Fault, 0, what, at};
}

} // namespace sim::elf
