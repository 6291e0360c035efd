// A platform call's arguments as the ARM calling convention passes them (r0-r3, then the
// stack; 64-bit values in an even register pair or an 8-aligned stack slot; records by value
// in consecutive words), translated for the simulator's implementation, and its result put
// back where the program expects it.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>

#include "elf/elf_program.h"
#include "elf/guest_callbacks.h"
#include "platform/disk.h"

namespace sim::elf {

// The argument words of the call being served, in order.
class ArgWords {
  public:
    explicit ArgWords(ElfProgram &p) : p_(p), sp_(p.cpu().reg(kRegSp)) {}
    uint32_t word() { return at(next_++); }
    uint64_t dword() {
        next_ += next_ & 1;
        uint64_t lo = at(next_++);
        return lo | uint64_t{at(next_++)} << 32;
    }
    void record(void *out, size_t size) {
        for (size_t i = 0; i < size; i += 4) {
            uint32_t w = word();
            std::memcpy(static_cast<uint8_t *>(out) + i, &w, size - i < 4 ? size - i : 4);
        }
    }
    [[nodiscard]] ElfProgram &program() { return p_; }

  private:
    ElfProgram &p_;
    uint32_t sp_;
    unsigned next_ = 0;
    uint32_t at(unsigned i) {
        if (i < 4) return p_.cpu().reg(static_cast<int>(i));
        uint32_t v;
        std::memcpy(&v, p_.bytes(sp_ + 4 * (i - 4), 4, "stacked argument", false), 4);
        return v;
    }
};

template <typename T>
struct Arg; // how a parameter of type T is taken

template <typename T>
requires std::is_integral_v<T>
struct Arg<T> {
    static T take(ArgWords &a) { return static_cast<T>(a.word()); }
};

template <>
struct Arg<double> {
    static double take(ArgWords &a) { return std::bit_cast<double>(a.dword()); }
};

// A record passed by value (a time of day).
template <typename T>
requires std::is_class_v<T>
struct Arg<T> {
    static T take(ArgWords &a) {
        T v;
        a.record(&v, sizeof v);
        return v;
    }
};

// A record or number the call reads (const) or fills, of the same layout on both sides.
template <typename T>
requires(std::is_class_v<T> || std::is_arithmetic_v<T>) &&
    (!std::is_same_v<T, char>)&&(!std::is_same_v<T, const char>)struct Arg<T *> {
    static T *take(ArgWords &a) {
        return reinterpret_cast<T *>(
            a.program().bytes(a.word(), sizeof(T), "record", !std::is_const_v<T>));
    }
};

template <>
struct Arg<const char *> {
    static const char *take(ArgWords &a) { return a.program().text(a.word(), "string"); }
};

template <>
struct Arg<DgFile *> {
    static DgFile *take(ArgWords &a) { return static_cast<DgFile *>(a.program().fileOf(a.word())); }
};

template <>
struct Arg<DgUmsStatusProc> {
    static DgUmsStatusProc take(ArgWords &a) { return HostStatusProc(a.word()); }
};
template <>
struct Arg<DgPassThroughProc> {
    static DgPassThroughProc take(ArgWords &a) { return HostPassThrough(a.word()); }
};
template <>
struct Arg<DgDeviceExistProc> {
    static DgDeviceExistProc take(ArgWords &a) { return HostExistProc(a.word()); }
};

// Results: small integers widened as the convention asks (char is unsigned on the device).
template <typename T>
void Put(ElfProgram &p, T v) {
    if constexpr (std::is_same_v<T, char>) {
        p.cpu().setReg(0, static_cast<unsigned char>(v));
    } else if constexpr (std::is_integral_v<T>) {
        p.cpu().setReg(
            0, static_cast<uint32_t>(
                   static_cast<std::conditional_t<std::is_signed_v<T>, int32_t, uint32_t>>(v)));
    } else if constexpr (std::is_same_v<T, double>) {
        uint64_t bits = std::bit_cast<uint64_t>(v);
        p.cpu().setReg(0, static_cast<uint32_t>(bits));
        p.cpu().setReg(1, static_cast<uint32_t>(bits >> 32));
    } else if constexpr (std::is_same_v<T, DgFile *>) {
        p.cpu().setReg(0, p.fileToken(v));
    } else if constexpr (std::is_same_v<T, DgDeviceExistProc>) {
        p.cpu().setReg(0, GuestExistProc(p, v));
    } else {
        static_assert(sizeof(T) == 0, "a result the generic marshalling cannot hand back");
    }
}

// Serves a call whose parameters and result the rules above cover.
template <typename R, typename... A>
void ServeGeneric(ElfProgram &p, R (*fn)(A...)) {
    ArgWords words(p);
    std::tuple<A...> args{Arg<A>::take(words)...}; // braces: taken left to right
    if constexpr (std::is_void_v<R>)
        std::apply(fn, args);
    else
        Put(p, std::apply(fn, args));
}

} // namespace sim::elf
