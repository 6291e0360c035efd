// An emulated ARM926 (Unicorn): memory mapped onto host buffers, runs that stop at a trap,
// at a return address or at a fault of the program, and a count of executed instructions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct uc_struct;

namespace sim::elf {

// A guest address range backed by host memory.
struct Region {
    uint32_t base = 0;
    uint32_t size = 0;
    uint8_t *host = nullptr;
    std::string name;
    bool writable = true;
};

enum class StopKind {
    Trap,     // an svc: `trap` holds its number; pc is past it
    Returned, // pc reached the return address given to run
    Fault,    // the program did what the processor refuses: `fault` says what
};

struct StopInfo {
    StopKind kind = StopKind::Fault;
    uint32_t trap = 0;
    std::string fault;
    uint32_t pc = 0; // where it happened (the faulting instruction, or past the trap)
};

enum : int { kRegSp = 13, kRegLr = 14, kRegPc = 15, kRegCpsr = 16 };

class ArmMachine {
  public:
    ArmMachine();
    ~ArmMachine();
    ArmMachine(const ArmMachine &) = delete;
    ArmMachine &operator=(const ArmMachine &) = delete;

    // Maps [base, base + size) (4 KiB aligned) onto host memory; empty or the error.
    std::string map(const Region &r, bool writable, bool executable);
    // The same for writable memory that holds no code (RAM, stack, heap, data): every access
    // goes through a call onto the host memory. On Unicorn 2.0.1 a store to mapped memory
    // takes the path that looks for translated code on its page (a page lookup and two
    // allocations); a store through a call costs about half of that, a load about twice a
    // mapped one (bench/emulator_access_bench.cpp). Both are slow paths, as the hook that
    // stops misaligned accesses sends every access through one anyway.
    std::string mapThroughCalls(const Region &r);

    // Runs from pc (Thumb when thumb) until a trap, the return address or a fault.
    StopInfo run(uint32_t pc, bool thumb, uint32_t returnAddr);

    [[nodiscard]] uint32_t reg(int r) const;
    void setReg(int r, uint32_t value);
    [[nodiscard]] bool thumb() const { return (reg(kRegCpsr) & 0x20) != 0; }

    // The instructions executed so far (each block counted as it is entered).
    [[nodiscard]] uint64_t instructions() const { return instructions_; }
    // Tells Thumb code from ARM code for the count; unset: all code is ARM.
    std::function<bool(uint32_t)> thumbAt;

    // Host memory of [addr, addr + size) when one region holds all of it, else null.
    [[nodiscard]] uint8_t *host(uint32_t addr, uint32_t size) const;
    // The guest address of host memory inside a region; false when none holds it.
    bool guest(const void *host, uint32_t *addr) const;
    [[nodiscard]] const Region *regionOf(uint32_t addr) const;
    // Saves and restores every register (a call into the program from a platform call).
    std::vector<uint32_t> saveRegisters() const;
    void restoreRegisters(const std::vector<uint32_t> &regs);

    // For the emulator's hooks.
    void stopWith(StopKind kind, std::string fault, uint32_t trap = 0);
    void countBlock(uint32_t addr, uint32_t size) {
        instructions_ += thumbAt && thumbAt(addr) ? size / 2 : size / 4;
    }
    [[nodiscard]] uc_struct *engine() const { return uc_; }

  private:
    uc_struct *uc_ = nullptr;
    std::vector<Region> regions_;
    uint64_t instructions_ = 0;
    bool stopped_ = false; // a hook asked the run to stop
    StopInfo stop_;
};

} // namespace sim::elf
