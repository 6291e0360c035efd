// The device program from its ARM ELF file, run on the emulated ARM926 against the simulated
// device: loaded as its program headers say, with a stack and a heap where the device's
// memory map puts them, each platform call trapped and served by the simulator's own
// implementation of that call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "elf/arm_machine.h"
#include "elf/elf_file.h"

namespace sim {
class Device;
}

namespace sim::elf {

// The program's address space. The program sits where its ELF file says (from 0x10000); the
// main RAM is mapped at its physical address, as the device's kernel maps it.
constexpr uint32_t kHeapBase = 0x01000000, kHeapSize = 0x00800000;
constexpr uint32_t kStackTop = 0x02000000, kStackSize = 0x00080000;
constexpr uint32_t kPlatformBase = 0x03000000, kPlatformSize = 0x00010000;
constexpr uint32_t kReturnAddr = kPlatformBase; // a call into the program returns here
constexpr uint32_t kReturnTrap = 0xFFFFFF;      // the trap that stands there
constexpr uint32_t kHostThunkTrap = 0x800000;   // + n: host function n called by the program
constexpr uint32_t kFileTokenBase = 0xE0000000; // open files, as the program sees them

// A fault of the program (of the processor, or a platform call given memory outside the
// program's): the run stops with this message.
struct ProgramFault {
    std::string message;
};

class ElfProgram {
  public:
    ElfProgram(Device &device, const ElfFile &file);
    ~ElfProgram();
    ElfProgram(const ElfProgram &) = delete;
    ElfProgram &operator=(const ElfProgram &) = delete;

    // Maps the memory and checks that the file's platform calls trap with the numbers this
    // simulator serves them by. Empty, or why the file cannot run here.
    std::string prepare();
    // Runs the program from its entry with its data as loaded, until its entry returns or it
    // faults (the fault is printed). Halts and resets of the device unwind through it.
    void run();
    // Per platform call, a line with the instructions run since the previous one.
    bool traceCalls = false;

    // For the call handlers.
    ArmMachine &cpu() { return cpu_; }
    Device &device() { return device_; }
    [[nodiscard]] const char *callName() const { return callName_; }
    [[noreturn]] void fail(const std::string &what, uint32_t addr) const;
    // Host memory of a buffer the call is given (null for address 0); a buffer outside the
    // program's memory, or one it may not write when the call writes it, stops the run.
    uint8_t *bytes(uint32_t addr, uint64_t size, const char *what, bool write);
    const char *text(uint32_t addr, const char *what);    // a NUL-terminated string
    uint32_t guestOf(const void *host, const char *what); // host memory -> address
    uint32_t platformData(const void *data, uint32_t size, uint32_t slot); // copied for the program
    uint32_t fileToken(void *file);
    void *fileOf(uint32_t token);
    uint32_t hostThunk(const void *key, std::function<void(ElfProgram &)> serve);
    // Calls the program's function at fn with up to four word arguments, from inside a
    // platform call; buffers it is given lie on its stack below the caller's frame.
    uint32_t callGuest(uint32_t fn, const std::vector<uint32_t> &args);
    uint32_t pushBuffer(const void *data, uint32_t size); // onto the stack for callGuest

  private:
    Device &device_;
    const ElfFile &file_;
    ArmMachine cpu_;
    struct Buffer;
    std::vector<std::unique_ptr<Buffer>> memory_;
    std::vector<std::pair<Region, std::vector<uint8_t>>> loaded_; // each region as loaded
    uint8_t *platform_ = nullptr;
    const char *callName_ = "(none)";
    uint64_t callStart_ = 0;
    std::vector<void *> files_;
    struct Thunk {
        const void *key;
        std::function<void(ElfProgram &)> serve;
    };
    std::vector<Thunk> thunks_;
    uint32_t scratchSp_ = 0; // where pushBuffer puts the next buffer (0: not in a callback)

    std::string mapProgram();
    std::string checkTraps() const;
    void reload();
    void serve(uint32_t trap);
    void loop(uint32_t pc, bool thumb); // until the innermost call returns to kReturnAddr
    [[noreturn]] void fault(const StopInfo &s) const;
};

// The program being run on this thread's emulated processor (for the callbacks).
ElfProgram &CurrentProgram();

} // namespace sim::elf
