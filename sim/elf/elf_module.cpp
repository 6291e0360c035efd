// The module's entry (built into libdgsimelf.so only).
#include "elf/elf_module.h"

#include <memory>

#include "elf/elf_program.h"

namespace {

// The file and the program made from it live as long as what runs it.
struct Loaded {
    sim::elf::ElfFile file;
    std::unique_ptr<sim::elf::ElfProgram> program;
};

} // namespace

extern "C" bool DgSimElfProgram(sim::Device &d, const std::string &path, bool traceCalls,
                                std::function<void()> *program, std::string *error) {
    auto loaded = std::make_shared<Loaded>();
    if (std::string e = loaded->file.load(path); !e.empty()) {
        *error = e;
        return false;
    }
    loaded->program = std::make_unique<sim::elf::ElfProgram>(d, loaded->file);
    if (std::string e = loaded->program->prepare(); !e.empty()) {
        *error = path + ": " + e;
        return false;
    }
    loaded->program->traceCalls = traceCalls;
    *program = [loaded] { loaded->program->run(); };
    return true;
}
