// Host stand-ins for the program's callbacks: a fixed pool of functions per callback type,
// each bound to one of the program's addresses.
#include "elf/guest_callbacks.h"

#include <array>
#include <cstring>
#include <utility>

#include "elf/elf_program.h"

namespace sim::elf {

namespace {

constexpr size_t kPool = 32; // different functions of one type a program may hand out

template <typename Fn>
struct Pool {
    std::array<uint32_t, kPool> guest{};
    std::array<Fn, kPool> host{};
    size_t used = 0;

    Fn bind(uint32_t addr) {
        if (addr == 0) return nullptr;
        for (size_t i = 0; i < used; ++i)
            if (guest[i] == addr) return host[i];
        if (used == kPool) throw ProgramFault{"too many different program callbacks"};
        guest[used] = addr;
        return host[used++];
    }
    bool guestOf(Fn fn, uint32_t *addr) const {
        for (size_t i = 0; i < used; ++i)
            if (host[i] == fn) {
                *addr = guest[i];
                return true;
            }
        return false;
    }
};

Pool<DgUmsStatusProc> g_status;
Pool<DgPassThroughProc> g_passThrough;
Pool<DgDeviceExistProc> g_exist;
Pool<DgUsbReceive> g_receive;

int16_t Half(uint32_t r0) {
    return static_cast<int16_t>(r0);
}

template <size_t I>
int16_t StatusAt(uint16_t state, uint16_t previous) {
    return Half(CurrentProgram().callGuest(g_status.guest[I], {state, previous}));
}

template <size_t I>
int16_t ExistAt() {
    return Half(CurrentProgram().callGuest(g_exist.guest[I], {}));
}

// A buffer the program reads and may write: copied onto its stack, and back after the call.
void WithBuffer(char *buffer, uint32_t size, uint32_t fn, std::vector<uint32_t> rest) {
    ElfProgram &p = CurrentProgram();
    uint32_t at = p.pushBuffer(buffer, size);
    rest.insert(rest.begin(), at);
    p.callGuest(fn, rest);
    std::memcpy(buffer, p.bytes(at, size, "callback buffer", false), size);
}

template <size_t I>
void PassThroughAt(char *buffer, uint32_t length, uint32_t state) {
    // The request has a NUL after its bytes; an answer's buffer is length bytes.
    WithBuffer(buffer, state == 0 ? length + 1 : length, g_passThrough.guest[I], {length, state});
}

template <size_t I>
void ReceiveAt(char *buffer) {
    WithBuffer(buffer, static_cast<uint32_t>(std::strlen(buffer)) + 1, g_receive.guest[I], {});
}

template <typename Fn, template <size_t> class Make, size_t... I>
void Fill(Pool<Fn> &pool, std::index_sequence<I...>) {
    pool.host = {Make<I>::fn...};
}

template <size_t I>
struct MakeStatus {
    static constexpr DgUmsStatusProc fn = &StatusAt<I>;
};
template <size_t I>
struct MakeExist {
    static constexpr DgDeviceExistProc fn = &ExistAt<I>;
};
template <size_t I>
struct MakePassThrough {
    static constexpr DgPassThroughProc fn = &PassThroughAt<I>;
};
template <size_t I>
struct MakeReceive {
    static constexpr DgUsbReceive fn = &ReceiveAt<I>;
};

template <typename Fn, template <size_t> class Make>
Pool<Fn> &Ready(Pool<Fn> &pool) {
    if (!pool.host[0]) Fill<Fn, Make>(pool, std::make_index_sequence<kPool>{});
    return pool;
}

} // namespace

DgUmsStatusProc HostStatusProc(uint32_t guest) {
    return Ready<DgUmsStatusProc, MakeStatus>(g_status).bind(guest);
}

DgPassThroughProc HostPassThrough(uint32_t guest) {
    return Ready<DgPassThroughProc, MakePassThrough>(g_passThrough).bind(guest);
}

DgDeviceExistProc HostExistProc(uint32_t guest) {
    return Ready<DgDeviceExistProc, MakeExist>(g_exist).bind(guest);
}

DgUsbReceive HostReceive(uint32_t guest) {
    return Ready<DgUsbReceive, MakeReceive>(g_receive).bind(guest);
}

uint32_t GuestExistProc(ElfProgram &p, DgDeviceExistProc host) {
    if (!host) return 0;
    uint32_t addr = 0;
    if (Ready<DgDeviceExistProc, MakeExist>(g_exist).guestOf(host, &addr)) return addr;
    // One of the simulator's own handlers: the program calls it through a trap.
    return p.hostThunk(reinterpret_cast<const void *>(host), [host](ElfProgram &q) {
        q.cpu().setReg(0, static_cast<uint32_t>(static_cast<int32_t>(host())));
    });
}

} // namespace sim::elf
