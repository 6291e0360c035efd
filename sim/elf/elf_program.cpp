// Loading and running the device program's ELF file on the emulated processor.
#include "elf/elf_program.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "device.h"
#include "elf/guest_callbacks.h"
#include "elf/platform_calls.h"

namespace sim::elf {

namespace {

// Runs an ARM program on an emulated processor and serves its platform calls on the host. prepare
// must succeed before run: it maps the program, heap, stack, platform area and RAM, then checks
// the trap words. run resets the loaded image and enters loop, which alternates between executing
// guest code and passing each trap to serve. A handler may call back into the program through
// callGuest, which nests another loop on the same processor. Faults are thrown as ProgramFault and
// end the run in run itself.
ElfProgram *g_current = nullptr;

constexpr uint32_t kPage = 0x1000;
constexpr uint32_t kArmSvc = 0xEF000000;
constexpr uint32_t kArmBxLr = 0xE12FFF1E;
// Each thunk is two instructions, so the 64 of them fill offsets 0x100 to 0x300 of the platform
// area, clear of the return trap at offset 0 and of the data slots.
constexpr uint32_t kThunkAt = 0x100, kThunkSize = 8, kMaxThunks = 64;
// Fifteen slots of 0x1000 bytes from offset 0x1000 end at 0x10000, exactly kPlatformSize. Changing
// either number means changing that size too.
constexpr uint32_t kDataAt = 0x1000, kDataSlotSize = 0x1000, kDataSlots = 15;
constexpr uint32_t kArgvSlot = 0;
constexpr uint32_t kStackReserve = 0x1000; // left below a callback's buffers

std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", v);
    return buf;
}

void Put32(uint8_t *p, uint32_t v) {
    std::memcpy(p, &v, 4); // the host is little-endian, as the device
}

} // namespace

// Host callbacks are plain function pointers with no room for a context, so they find their
// program here. The pointer is set by run and stays set after it returns, until the program is
// destroyed.
ElfProgram &CurrentProgram() {
    if (!g_current) {
        std::fprintf(stderr, "dgsim: a program callback ran with no emulated program\n");
        std::abort();
    }
    return *g_current;
}

// Page-aligned, zeroed host memory behind one guest region. The size must be a multiple of kPage,
// as aligned_alloc expects. Regions keep the raw data pointer, so memory_ holds the buffers for
// the program's lifetime.
struct ElfProgram::Buffer {
    explicit Buffer(size_t n)
        : size(n), data(static_cast<uint8_t *>(std::aligned_alloc(kPage, n))) {
        if (!data) throw std::bad_alloc();
        std::memset(data, 0, n);
    }
    ~Buffer() { std::free(data); }
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    size_t size;
    uint8_t *data;
};

ElfProgram::ElfProgram(Device &device, const ElfFile &file) : device_(device), file_(file) {
    // The hook captures this and reads file_, so the ElfFile must outlive the program.
    if (file_.hasThumb()) cpu_.thumbAt = [this](uint32_t a) { return file_.thumbAt(a); };
}

// The device holds host addresses inside the heap, stack and code buffers. They are withdrawn
// here, before the members that own those buffers are destroyed.
ElfProgram::~ElfProgram() {
    if (g_current == this) g_current = nullptr;
    device_.heap.useArena(nullptr, 0);
    device_.cpu.programStack = {};
    device_.cpu.programCode = {};
}

std::string ElfProgram::prepare() {
    if (std::string e = mapProgram(); !e.empty()) return e;
    auto region = [&](uint32_t base, uint32_t size, const char *name, bool exec) -> uint8_t * {
        memory_.push_back(std::make_unique<Buffer>(size));
        uint8_t *host = memory_.back()->data;
        Region r{base, size, host, name};
        if (!(exec ? cpu_.map(r, true, true) : cpu_.mapThroughCalls(r)).empty()) return nullptr;
        return host;
    };
    uint8_t *heap = region(kHeapBase, kHeapSize, "the heap", false);
    uint8_t *stack = region(kStackTop - kStackSize, kStackSize, "the stack", false);
    platform_ = region(kPlatformBase, kPlatformSize, "the platform's data", true);
    if (!heap || !stack || !platform_)
        return "the program's memory overlaps the heap, stack or platform area";
    // The emulated processor reads the RAM directly: all of it is filled first.
    Region ram{Ram::kBase, Ram::kSize,
               reinterpret_cast<uint8_t *>(device_.ram.span(Ram::kBase, Ram::kSize)), "the RAM"};
    if (std::string e = cpu_.mapThroughCalls(ram); !e.empty()) return e;
    device_.heap.useArena(heap, kHeapSize);
    auto at = [](const uint8_t *p) { return reinterpret_cast<uintptr_t>(p); };
    device_.cpu.programStack = {at(stack), at(stack) + kStackSize};
    // The order matters: the mapped buffers are still zero until reload copies the images in, and
    // checkTraps reads its instruction words from that memory.
    reload();
    return checkTraps();
}

// The segments, in whole pages; segments that share a page share one region.
std::string ElfProgram::mapProgram() {
    struct Span {
        uint32_t lo, hi;
        bool write, exec;
    };
    std::vector<Span> spans;
    // Both ends are rounded outward to whole pages: vaddr 0x10400 with size 0x1000 gives 0x10000
    // to 0x12000. A second segment at 0x11800 starts at page 0x11000, below that end, so the two
    // are merged.
    for (const Segment &s : file_.segments())
        spans.push_back({s.vaddr & ~(kPage - 1), (s.vaddr + s.memSize + kPage - 1) & ~(kPage - 1),
                         s.writable, s.executable});
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.lo < b.lo; });
    std::vector<Span> merged;
    for (const Span &s : spans) {
        // Spans that only touch stay separate and keep their own permissions; merged ones get the
        // union of both.
        if (!merged.empty() && s.lo < merged.back().hi) {
            merged.back().hi = std::max(merged.back().hi, s.hi);
            merged.back().write |= s.write;
            merged.back().exec |= s.exec;
        } else {
            merged.push_back(s);
        }
    }
    for (const Span &s : merged) {
        if (s.lo < 0x10000 || s.hi > kHeapBase)
            return "the program lies outside 0x00010000..0x01000000, where the device loads one";
        memory_.push_back(std::make_unique<Buffer>(s.hi - s.lo));
        Region r{s.lo, s.hi - s.lo, memory_.back()->data, "the program"};
        // Starting from zeros gives each segment its cleared tail beyond the file's bytes. The
        // image is kept apart from the live memory so that reload can restore it for each run.
        std::vector<uint8_t> image(r.size, 0);
        for (const Segment &seg : file_.segments())
            if (seg.vaddr >= s.lo && seg.vaddr < s.hi)
                std::copy(seg.bytes.begin(), seg.bytes.end(), image.begin() + (seg.vaddr - s.lo));
        std::string e = s.write && !s.exec ? cpu_.mapThroughCalls(r) : cpu_.map(r, s.write, s.exec);
        if (!e.empty()) return e;
        // Only the first executable region, the lowest in address, is recorded as the program's
        // code.
        if (s.exec && !device_.cpu.programCode.hi) {
            auto lo = reinterpret_cast<uintptr_t>(r.host);
            device_.cpu.programCode = {lo, lo + r.size};
        }
        loaded_.emplace_back(r, std::move(image));
    }
    return {};
}

std::string ElfProgram::checkTraps() const {
    for (size_t n = 0; n < kCallCount; ++n) {
        uint32_t addr = file_.address(kCalls[n].name);
        if (addr == 0) continue; // the program never calls it
        const uint8_t *p = cpu_.host(addr, 4);
        uint32_t insn = 0;
        if (p) std::memcpy(&insn, p, 4);
        // Call number n must be the SVC instruction with n as its operand, so call 5 needs
        // 0xEF000005. An unmapped address leaves insn at 0, which matches no call.
        if (insn != (kArmSvc | static_cast<uint32_t>(n)))
            return std::string("the program's ") + kCalls[n].name +
                   " is not the trap this simulator serves as call " + std::to_string(n) +
                   " (a program built from other platform headers, or for the device itself?)";
    }
    return {};
}

// Memory as the loader leaves it: the segments as in the file, stack and platform area clear.
void ElfProgram::reload() {
    // Thunk 2, for example, lands at 0x03000110 as 0xEF800002 followed by a return to the caller.
    // All 64 stubs are written whether or not hostThunk has handed them out, so addresses given
    // out earlier still work after a reload.
    for (auto &[r, image] : loaded_)
        std::memcpy(r.host, image.data(), image.size());
    std::memset(platform_, 0, kPlatformSize);
    Put32(platform_, kArmSvc | kReturnTrap);
    for (uint32_t k = 0; k < kMaxThunks; ++k) {
        Put32(platform_ + kThunkAt + k * kThunkSize, kArmSvc | (kHostThunkTrap + k));
        Put32(platform_ + kThunkAt + k * kThunkSize + 4, kArmBxLr);
    }
    files_.clear();
    // A fault thrown between pushBuffer and callGuest would otherwise leave a stale stack position
    // for the next run.
    scratchSp_ = 0;
    // The program's callbacks stay bound: the simulator may still hold them across a reset,
    // and the program's functions are where they were.
}

void ElfProgram::run() {
    g_current = this;
    device_.programEnd.clear();
    reload();
    // The loader's arguments: one, the program's own path.
    const char path[] = "C:\\DIAG\\DIAG.EXE";
    uint8_t *argv = platform_ + kDataAt + kArgvSlot * kDataSlotSize;
    uint32_t argvAt = kPlatformBase + kDataAt + kArgvSlot * kDataSlotSize;
    // argv[0] points to 0x03001008, just after the two-word array, and argv[1] is the terminating
    // null. The string follows at offset 8.
    Put32(argv, argvAt + 8);
    Put32(argv + 4, 0);
    std::memcpy(argv + 8, path, sizeof path);
    cpu_.setReg(kRegCpsr, 0x1D3); // supervisor mode, ARM, interrupts masked
    cpu_.setReg(0, 1);
    cpu_.setReg(1, argvAt);
    cpu_.setReg(kRegSp, kStackTop);
    cpu_.setReg(kRegLr, kReturnAddr);
    callName_ = "(none)";
    callStart_ = cpu_.instructions();
    try {
        // Bit 0 of the entry selects Thumb and is removed from the address. Only ProgramFault is
        // caught here; other exceptions pass through to the caller.
        loop(file_.entry() & ~1u, (file_.entry() & 1) != 0);
    } catch (const ProgramFault &f) {
        device_.programEnd = f.message;
        std::cout.flush();
        std::cerr << "dgsim: " << f.message << std::endl;
    }
}

void ElfProgram::loop(uint32_t pc, bool thumb) {
    for (;;) {
        StopInfo s = cpu_.run(pc, thumb, kReturnAddr);
        device_.cpu.instructions = cpu_.instructions();
        if (s.kind == StopKind::Returned || (s.kind == StopKind::Trap && s.trap == kReturnTrap))
            return;
        if (s.kind == StopKind::Fault) fault(s);
        serve(s.trap);
        // The registers are read after serving because the handler may have changed them. A nested
        // callGuest has restored them by then, so execution resumes after the trap that was
        // served.
        pc = cpu_.reg(kRegPc);
        thumb = cpu_.thumb();
    }
}

void ElfProgram::serve(uint32_t trap) {
    const char *name = nullptr;
    if (trap < kCallCount) name = kCalls[trap].name;
    // Trap 0x800002 selects thunks_[2] and is valid only once three thunks are registered.
    if (trap >= kHostThunkTrap && trap - kHostThunkTrap < thunks_.size())
        name = "(platform callback)";
    if (!name)
        throw ProgramFault{"the program made trap " + std::to_string(trap) + " at " +
                           file_.describe(cpu_.reg(kRegPc) - 4) + ", which is no platform call"};
    callName_ = name;
    if (traceCalls) {
        std::cerr << "call: " << name << " after " << cpu_.instructions() - callStart_
                  << " instructions\n";
        callStart_ = cpu_.instructions();
    }
    if (trap < kCallCount)
        kCalls[trap].serve(*this);
    else
        thunks_[trap - kHostThunkTrap].serve(*this);
}

void ElfProgram::fault(const StopInfo &s) const {
    throw ProgramFault{"the program faulted: " + s.fault + ", pc " + file_.describe(s.pc) +
                       ", last platform call " + callName_};
}

void ElfProgram::fail(const std::string &what, uint32_t addr) const {
    // The processor is stopped inside the call's own trap stub, so the link register is used to
    // name the place in the program that made the call.
    throw ProgramFault{std::string(callName_) + ": " + what + " at " + Hex(addr) +
                       " lies outside the program's memory (pc " +
                       file_.describe(cpu_.reg(kRegLr)) + ")"};
}

uint8_t *ElfProgram::bytes(uint32_t addr, uint64_t size, const char *what, bool write) {
    if (addr == 0) return nullptr;
    const Region *r = cpu_.regionOf(addr);
    // The size is compared with what remains of the region, which avoids an overflowing end
    // address. At 0x11ff0 in a region from 0x10000 to 0x12000, 0x10 bytes fit. A buffer may not
    // run on into a neighbouring region.
    if (!r || size > r->size - (addr - r->base)) fail(std::string("the ") + what, addr);
    if (write && !r->writable) fail(std::string("the ") + what + " (written by the call)", addr);
    return r->host + (addr - r->base);
}

const char *ElfProgram::text(uint32_t addr, const char *what) {
    if (addr == 0) return nullptr;
    const Region *r = cpu_.regionOf(addr);
    if (!r) fail(std::string("the ") + what, addr);
    const uint8_t *p = r->host + (addr - r->base);
    // The terminator must lie in the same region as the start, so handlers can use the result as
    // an ordinary C string.
    if (!std::memchr(p, 0, r->size - (addr - r->base)))
        fail(std::string("the end of the ") + what, r->base + r->size);
    return reinterpret_cast<const char *>(p);
}

uint32_t ElfProgram::guestOf(const void *host, const char *what) {
    if (!host) return 0;
    uint32_t addr = 0;
    if (!cpu_.guest(host, &addr))
        throw ProgramFault{std::string(callName_) + ": the simulator handed back " + what +
                           " that the program cannot reach"};
    return addr;
}

uint32_t ElfProgram::platformData(const void *data, uint32_t size, uint32_t slot) {
    // Slot 0 belongs to argv, leaving 1 to 14 for callers; a wrong slot is a simulator error and
    // aborts. Slot 1 is at 0x03002000. A later call with the same slot overwrites the earlier
    // record.
    if (slot == kArgvSlot || slot >= kDataSlots) std::abort();
    if (size > kDataSlotSize)
        throw ProgramFault{std::string(callName_) + ": a record too large to hand to the program"};
    if (size) std::memcpy(platform_ + kDataAt + slot * kDataSlotSize, data, size);
    return kPlatformBase + kDataAt + slot * kDataSlotSize;
}

uint32_t ElfProgram::fileToken(void *file) {
    if (!file) return 0;
    // The token encodes the position in files_, so the third file is 0xE0000020 and a known file
    // gets its old token back. Entries must not be removed or reordered during a run.
    auto it = std::find(files_.begin(), files_.end(), file);
    if (it == files_.end()) it = files_.insert(files_.end(), file);
    return kFileTokenBase + static_cast<uint32_t>(it - files_.begin()) * 16;
}

void *ElfProgram::fileOf(uint32_t token) {
    if (token == 0) return nullptr;
    uint32_t k = (token - kFileTokenBase) / 16;
    if (token < kFileTokenBase || token % 16 != 0 || k >= files_.size())
        return reinterpret_cast<void *>(static_cast<uintptr_t>(token)); // no file: the call says so
    return files_[k];
}

uint32_t ElfProgram::hostThunk(const void *key, std::function<void(ElfProgram &)> serve) {
    // A key already known returns its existing address and the new serve function is dropped, so
    // one key must always mean the same behaviour.
    for (size_t k = 0; k < thunks_.size(); ++k)
        if (thunks_[k].key == key)
            return kPlatformBase + kThunkAt + static_cast<uint32_t>(k) * kThunkSize;
    if (thunks_.size() >= kMaxThunks) throw ProgramFault{"too many platform callbacks handed out"};
    thunks_.push_back({key, std::move(serve)});
    return kPlatformBase + kThunkAt + static_cast<uint32_t>(thunks_.size() - 1) * kThunkSize;
}

uint32_t ElfProgram::pushBuffer(const void *data, uint32_t size) {
    // Successive buffers stack downward from the last one, aligned to 8 bytes: with sp 0x01FFFF00
    // and size 0x1D the buffer starts at 0x01FFFEE0. The stack register itself stays unchanged
    // until callGuest.
    uint32_t sp = scratchSp_ ? scratchSp_ : cpu_.reg(kRegSp);
    uint32_t at = (sp - size) & ~7u;
    if (sp - (kStackTop - kStackSize) < size + kStackReserve)
        throw ProgramFault{std::string(callName_) + ": no stack left for a callback's buffer"};
    std::memcpy(bytes(at, size, "callback buffer", true), data, size);
    scratchSp_ = at;
    return at;
}

uint32_t ElfProgram::callGuest(uint32_t fn, const std::vector<uint32_t> &args) {
    std::vector<uint32_t> saved = cpu_.saveRegisters();
    uint32_t sp = (scratchSp_ ? scratchSp_ : cpu_.reg(kRegSp)) & ~7u;
    // Cleared before the call so that a callback nested inside this one starts from its own stack
    // register, not from these buffers.
    scratchSp_ = 0;
    // Arguments beyond the fourth are ignored; none are passed on the stack.
    for (size_t i = 0; i < args.size() && i < 4; ++i)
        cpu_.setReg(static_cast<int>(i), args[i]);
    cpu_.setReg(kRegSp, sp);
    cpu_.setReg(kRegLr, kReturnAddr);
    const char *caller = callName_;
    loop(fn & ~1u, (fn & 1) != 0);
    callName_ = caller;
    // The result must be taken before the registers are restored, since that overwrites r0.
    // Restoring also puts the stack pointer back above the pushed buffers.
    uint32_t result = cpu_.reg(0);
    cpu_.restoreRegisters(saved);
    return result;
}

} // namespace sim::elf
