// krnllib factory settings and LCD frame rate calls on the factory block model.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "device.h"
#include "platform/krnllib.h"

using sim::Dev;

namespace {
constexpr uint64_t kFlashReadUs = 2000;   // one 512-byte block from flash
constexpr uint64_t kFlashWriteUs = 20000; // erase and program
constexpr int16_t kFlashError = 1;
} // namespace

extern "C" {

int16_t ReadTADInfo(TadInfo *block) {
    sim::Device &d = Dev();
    d.enter("ReadTADInfo");
    d.spend(kFlashReadUs);
    if (!block) return kFlashError;
    if (d.tad.readFails()) {
        // The driver clears the buffer before the transfer that then fails.
        std::memset(block, 0, sizeof *block);
        return kFlashError;
    }
    std::memcpy(block, d.tad.bytes.data(), sizeof *block);
    return 0;
}

int16_t WriteTADInfo(const TadInfo *block) {
    sim::Device &d = Dev();
    d.enter("WriteTADInfo");
    d.spend(kFlashWriteUs);
    if (!block) return kFlashError;
    if (d.tad.writeFails()) return kFlashError; // block kept
    // The flash keeps the block once the call returns: so does the state folder.
    auto before = d.tad.bytes;
    std::memcpy(d.tad.bytes.data(), block, sizeof *block);
    if (!d.stateDir.empty()) {
        if (std::string e = d.tad.save(d.stateDir); !e.empty()) {
            std::fprintf(stderr, "dgsim: the factory settings block was not kept: %s\n", e.c_str());
            d.tad.bytes = before;
            return kFlashError;
        }
    }
    ++d.tad.writes;
    return 0;
}

int16_t InitLCDFreq(void) {
    sim::Device &d = Dev();
    d.enter("InitLCDFreq");
    d.lcd.frameRate = d.tad.word(sim::FactoryBlock::kFrameRateAt);
    return 0;
}

} // extern "C"

static_assert(sizeof(TadInfo) == sim::FactoryBlock::kSize);
static_assert(offsetof(TadInfo, wLcdFrameRate) == sim::FactoryBlock::kFrameRateAt);
static_assert(offsetof(TadInfo, szTadName) == sim::FactoryBlock::kNameAt);
static_assert(sizeof(TadInfo::szTadName) == sim::FactoryBlock::kNameSize);
static_assert(offsetof(TadInfo, wLcdContrast) == sim::FactoryBlock::kContrastAt);
static_assert(offsetof(TadInfo, szSerialNo) == sim::FactoryBlock::kSerialAt);
static_assert(sizeof(TadInfo::szSerialNo) == sim::FactoryBlock::kSerialSize);
