// The set-version records and block tables as the program reads them: the data-ROM sets
// of the ROM (through the ROM file calls) and the running system image's record in RAM;
// then the data-ROM check in each of its display modes and the kernel checksum. The ROM's
// system image is fixed (built here); the input gives the rest:
//   4 bytes  the image size the RAM header gives (little-endian),
//   2 bytes  K, the length of what follows for RAM,
//   K bytes  written in RAM where the program looks for the image's record and table,
//   the rest the data ROM from 0x100000 (both sets, one after the other).
// The ROM model refuses a ROM whose sets it cannot place; such an input runs the kernel
// checksum only. Unattended, so key waits return at once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "flash/flash_image.h"
#include "fuzz_support.h"
#include "production/checksum.h"
#include "shell/input.h"

namespace flash = sim::flash;

namespace {

const flash::Bytes &SystemImage() {
    static const flash::Bytes image = [] {
        flash::Bytes out;
        flash::BuildImage(flash::PseudoRandom(0x1800, 0x1A6E0001), 0x800, &out);
        return out;
    }();
    return image;
}

// The fixed system image and its padding, then the input's data ROM. The buffer lasts
// across inputs: only the data ROM changes, and the model copies the whole into the buffer
// it keeps.
bool LoadRom(sim::Device &d, const uint8_t *data, size_t size) {
    static flash::Bytes rom = [] {
        flash::Bytes r = SystemImage();
        r.resize(flash::kDataRomAt, 0xFF);
        return r;
    }();
    rom.resize(flash::kDataRomAt);
    rom.insert(rom.end(), data, data + size);
    return d.flash.setRomImage("fuzz input", rom).empty();
}

// Writes bytes to RAM from phys, as far as the RAM goes; keeps what was there in *saved.
void PokeRam(sim::Ram &ram, uint32_t phys, const uint8_t *data, size_t size,
             std::vector<std::pair<uint32_t, uint16_t>> *saved) {
    for (size_t i = 0; i + 1 < size; i += 2) {
        uint32_t at = phys + static_cast<uint32_t>(i);
        if (at < phys || !sim::Ram::contains(at, 2)) return; // wrapped, or past the RAM
        saved->emplace_back(at, ram.read16(at));
        ram.write16(at, static_cast<uint16_t>(data[i] | data[i + 1] << 8));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    sim::Device &d = dgfuzz::SharedDevice();
    DgSetRunMode(kRunUnattended);
    uint8_t head[6] = {};
    std::memcpy(head, data, size < sizeof head ? size : sizeof head);
    size_t at = size < sizeof head ? size : sizeof head;
    size_t ramBytes = std::min<size_t>(head[4] | head[5] << 8, size - at);
    const uint8_t *ramPart = data + at;
    at += ramBytes;

    bool romLoaded = LoadRom(d, data + at, size - at);
    d.ram.reloadStartContents(); // the fixed image, in RAM from its base
    std::vector<std::pair<uint32_t, uint16_t>> saved;
    PokeRam(d.ram, kImageRamBase + 16, head, 4, &saved);
    uint32_t imageSize = uint32_t{head[0]} | uint32_t{head[1]} << 8 | uint32_t{head[2]} << 16 |
                         uint32_t{head[3]} << 24;
    PokeRam(d.ram, kImageRamBase + imageSize - kImageTrailer, ramPart, ramBytes, &saved);

    uint16_t expected, computed;
    (void)DgKernelCheckSum(&expected, &computed);
    if (romLoaded)
        for (int16_t mode : {0, 1, 2})
            (void)DgFlashDataCheck(mode);
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        d.ram.write16(it->first, it->second);
    dgfuzz::EndInput(d);
    return 0;
}
