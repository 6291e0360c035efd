// Processor model: interrupt masks and address translation of the program's own memory.
#include "models/cpu.h"

#include <cstdio>
#include <cstring>

#include "core/host.h"
#include "core/keys.h"
#include "core/registry.h"
#include "models/ram.h"

namespace sim {

// Records platform calls made while interrupts are masked, turns host pointers into the device's
// physical addresses, and offers the processor's counters and placement as registry keys. The two
// placement keys write the very fields that translate reads, so a new value holds from its next
// call.
void Cpu::noteCall(const char *name) {
    if (!masked() || std::strncmp(name, "DgIrq", 5) == 0) return;
    maskedCalls.emplace_back(name);
}

uint32_t Cpu::translate(const void *p, Ram &ram) {
    auto a = reinterpret_cast<uintptr_t>(p);
    auto at = reinterpret_cast<uintptr_t>(ram.base());
    if (a >= at && a - at < Ram::kSize) return Ram::kBase + static_cast<uint32_t>(a - at);
    // The emulated program's stack and code where it runs on the emulator, else the host's.
    Host &host = CurrentHost();
    // A set programStack replaces the host thread's stack; the host is asked only while hi is 0.
    uintptr_t lo = programStack.lo, hi = programStack.hi;
    bool stack = hi != 0 || host.threadStack(&lo, &hi);
    // Stack addresses are measured down from the top: 0x100 bytes below hi gives 0x3037FF00 with
    // the default stackTop. The last test keeps the result above Ram::kBase; a deeper address
    // falls through to the code test.
    if (stack && a >= lo && a < hi && hi - a < stackTop - Ram::kBase) {
        lastStackPhys = stackTop - static_cast<uint32_t>(hi - a);
        return lastStackPhys;
    }
    uintptr_t codeLo = programCode.lo, codeHi = programCode.hi;
    if (codeHi == 0) host.codeRange(&codeLo, &codeHi);
    if (a >= codeLo && a < codeHi) {
        // Offsets wrap at the image size: 0x123456 becomes 0x23456, so 0x30123456 at the default
        // base. Host addresses 1 MiB apart therefore share a physical one.
        lastCodePhys = codeBase + static_cast<uint32_t>((a - codeLo) % kCodeImageSize);
        return lastCodePhys;
    }
    return 0;
}

namespace {

std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

// A placement key: the address must leave the RAM test's windows inside the RAM.
void PlacementKey(Registry &r, const std::string &name, uint32_t *field, uint32_t lo, uint32_t hi) {
    // Both lambdas keep the field's pointer, so its owner must outlive the key. Bit 0 is dropped
    // on writing: 0x30100001 is stored as 0x30100000.
    AddHexKey(
        r, name, lo, hi, 8, [field] { return static_cast<long long>(*field); },
        [field](long long v) { *field = static_cast<uint32_t>(v) & ~1u; },
        "an address from " + Hex(lo) + " to " + Hex(hi));
}

} // namespace

void RegisterCpuKeys(Registry &r, Cpu &c) {
    auto num = [](uint64_t v) { return std::to_string(v); };
    r.addReadOnly("cpu.status", [&c] { return Hex(c.status); });
    r.addReadOnly("cpu.irq_masked", [&c] { return std::string(c.masked() ? "1" : "0"); });
    r.addReadOnly("cpu.irq_disables", [&c, num] { return num(c.disables); });
    r.addReadOnly("cpu.irq_restores", [&c, num] { return num(c.restores); });
    r.addReadOnly("cpu.masked_calls", [&c, num] { return num(c.maskedCalls.size()); });
    r.addReadOnly("cpu.instructions", [&c, num] { return num(c.instructions); });
    PlacementKey(r, "cpu.code_base", &c.codeBase, Ram::kBase + 0x40000,
                 Ram::kBase + Ram::kSize - Cpu::kCodeImageSize - 0x40000);
    // The top may equal the end of the RAM because translate gives at most stackTop - 1.
    PlacementKey(r, "cpu.stack_top", &c.stackTop, Ram::kBase + 0x100000, Ram::kBase + Ram::kSize);
}

} // namespace sim
