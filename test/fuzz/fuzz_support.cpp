// Shared pieces of the fuzz targets.
#include "fuzz_support.h"

namespace dgfuzz {

sim::Device &SharedDevice() {
    static sim::Device *device = [] {
        auto *d = new sim::Device; // never destroyed: inputs may run until the process exits
        sim::SetCurrentDevice(d);
        return d;
    }();
    return *device;
}

void ForgetLogs(sim::Device &d) {
    d.trace.clear();
    d.calls.clear();
}

void EndInput(sim::Device &d) {
    ForgetLogs(d);
    d.lcd.clear(0);
}

std::pair<std::string_view, std::string_view> SplitAtNul(const uint8_t *data, size_t size) {
    std::string_view all(reinterpret_cast<const char *>(data), size);
    size_t nul = all.find('\0');
    if (nul == std::string_view::npos) return {all, {}};
    return {all.substr(0, nul), all.substr(nul + 1)};
}

} // namespace dgfuzz
