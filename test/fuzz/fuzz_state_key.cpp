// Every device state key's setter and getter with any value. The input is the key's name
// (a known name, or a prefix family's name and member), a NUL, then the value; an input
// without a NUL picks the key by its first byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    sim::Device &d = dgfuzz::SharedDevice();
    static const std::vector<std::string> names = d.registry.names();
    auto [head, rest] = dgfuzz::SplitAtNul(data, size);
    std::string key(head), value(rest);
    if (rest.empty() && !head.empty()) {
        key = names[static_cast<uint8_t>(head[0]) % names.size()];
        head.remove_prefix(1);
        if (key.back() == '*') { // a family: the next byte names the member
            key.pop_back();
            if (!head.empty()) {
                key += head[0];
                head.remove_prefix(1);
            }
        }
        value = std::string(head);
    }
    (void)d.registry.set(key, value);
    (void)d.registry.get(key);
    (void)d.registry.persisted();
    return 0;
}
