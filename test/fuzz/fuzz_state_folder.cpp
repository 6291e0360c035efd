// The state folder: a state.json and a tad.bin of any content (the input's two parts,
// split at the first NUL) loaded into a device.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "host/profile.h"

namespace {

void WriteFile(const std::filesystem::path &p, std::string_view data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    namespace fs = std::filesystem;
    static const fs::path dir =
        (fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
        ("dgfuzz-state-" + std::to_string(::getpid()));
    static bool made = fs::create_directories(dir) || true;
    (void)made;
    sim::Device &d = dgfuzz::SharedDevice();
    auto [state, tad] = dgfuzz::SplitAtNul(data, size);
    WriteFile(dir / "state.json", state);
    if (tad.empty())
        fs::remove(dir / "tad.bin");
    else
        WriteFile(dir / "tad.bin", tad);
    (void)sim::LoadState(d, dir.string());
    return 0;
}
