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
        for (const sim::Command &c : commands)
            if (!sim::CheckCommand(c, d.registry).empty()) __builtin_trap(); // parsed yet bad
    }
    return 0;
}
