// Scenario scripts: the whole check of a script (commands, arguments, keys and values).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "script/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    sim::Device &d = dgfuzz::SharedDevice();
    std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<sim::Command> commands;
    std::string err;
    if (sim::ParseScript(text, d.registry, &commands, &err)) {
        // Each command of a script that passed the check passes it alone too.
        size_t setup = sim::TakeSetup(commands).count;
        for (size_t i = 0; i < commands.size(); ++i)
            if (!sim::CheckCommand(commands[i], d.registry, i < setup).empty()) __builtin_trap();
    }
    return 0;
}
