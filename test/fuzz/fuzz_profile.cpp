// Profiles (and state.json, the same format): parsing, flattening and applying every key.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "fuzz_support.h"
#include "host/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    sim::Device &d = dgfuzz::SharedDevice();
    std::map<std::string, std::string> keys;
    if (sim::ParseProfileText(std::string(reinterpret_cast<const char *>(data), size), &keys)
            .empty())
        (void)sim::ApplySettings(d, keys);
    return 0;
}
