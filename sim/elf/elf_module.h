// The ARM emulator is built as a module of its own (libdgsimelf.so beside dgsim, see
// sim/modules.h) that dgsim loads only for --elf: other runs do not load Unicorn.
#pragma once

#include <functional>
#include <string>

namespace sim {
class Device;
}

namespace sim::elf {

// The module's one entry (DgSimElfProgram below): loads the ELF file at `path` and prepares
// it to run on `d`; sets `program` to what runs it (it keeps the loaded program), or returns
// false with the reason in `error`.
using ModuleProgram = bool (*)(Device &d, const std::string &path, bool traceCalls,
                               std::function<void()> *program, std::string *error);
inline constexpr const char *kModuleFile = "libdgsimelf.so";
inline constexpr const char *kModuleEntry = "DgSimElfProgram";

} // namespace sim::elf

extern "C" bool DgSimElfProgram(sim::Device &d, const std::string &path, bool traceCalls,
                                std::function<void()> *program, std::string *error);
