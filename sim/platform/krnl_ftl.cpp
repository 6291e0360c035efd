// krnllib flash translation layer, RAM disks and card records on the disks model.
#include <string>

#include "device.h"
#include "platform/ftl.h"

using sim::Dev;

namespace {

constexpr uint64_t kSwitchUs = 2000;   // the layer remounts its tables for another device
constexpr uint64_t kInitUs = 5000;     // reading the boot sector and the FAT
constexpr uint64_t kFormatUs = 500000; // writing a fresh FAT and root folder
constexpr int16_t kFtlError = -1;

DgCardInfo g_cardInfo; // what GetCardInfo points at, refreshed by each call

} // namespace

extern "C" {

int16_t FTL_GetCurrentDevice(void) {
    sim::Device &d = Dev();
    d.enter("FTL_GetCurrentDevice");
    return d.disks.ftlDevice;
}

int16_t FTL_ChangeDriver(int16_t drive) {
    sim::Device &d = Dev();
    d.enterLogged("FTL_ChangeDriver", [&] { return std::to_string(drive); });
    // The remount time is charged before the outcome is known, so a refused drive costs 2000 us as
    // well.
    d.spend(kSwitchUs);
    return d.disks.changeFtlDevice(drive) ? 0 : kFtlError;
}

int16_t FTL_CheckExist(int16_t drive) {
    sim::Device &d = Dev();
    d.enterLogged("FTL_CheckExist", [&] { return std::to_string(drive); });
    sim::Disks &k = d.disks;
    // A drive that does not exist reads as one without a card. This test and the next come before
    // the card table is indexed, because drive is the caller's unchecked number.
    if (!k.exists(drive)) return kFtlNoCard;
    // An existing drive that is not a card has no card state to look at and counts as present.
    if (!k.isCard(drive)) return 0;
    switch (k.cards[static_cast<size_t>(drive)].state) {
    case sim::CardState::None:
        return kFtlNoCard;
    case sim::CardState::Masked:
        return kFtlMasked;
    case sim::CardState::Present:
        break;
    }
    return 0;
}

int16_t FTL_CheckWP(void) {
    sim::Device &d = Dev();
    d.enter("FTL_CheckWP");
    sim::Disks &k = d.disks;
    // isCard is evaluated first and guards the index; a current device that is not a card gives 0,
    // not protected.
    return k.isCard(k.ftlDevice) && k.cards[static_cast<size_t>(k.ftlDevice)].writeProtected;
}

uint32_t FTL_GetCurDiskSize(uint32_t *high) {
    sim::Device &d = Dev();
    d.enter("FTL_GetCurDiskSize");
    // The size is split into two halves: 0x120000000 bytes stores 1 in high and returns
    // 0x20000000. With a null high the upper half is dropped, so the result alone is ambiguous
    // from 4 GiB up.
    uint64_t size = d.disks.size(d.disks.ftlDevice);
    if (high) *high = static_cast<uint32_t>(size >> 32);
    return static_cast<uint32_t>(size);
}

int16_t InitSmartMediaInfo(int16_t drive) {
    sim::Device &d = Dev();
    d.enterLogged("InitSmartMediaInfo", [&] { return std::to_string(drive); });
    d.spend(kInitUs);
    return d.disks.initDisk(drive);
}

int16_t FormatSmartMedia(int16_t drive, int16_t type) {
    sim::Device &d = Dev();
    d.enterLogged("FormatSmartMedia",
                  [&] { return std::to_string(drive) + "," + std::to_string(type); });
    d.spend(kFormatUs);
    return d.disks.format(drive, type);
}

int16_t FTL_CreateRamDisk(uint32_t size) {
    sim::Device &d = Dev();
    d.enterLogged("FTL_CreateRamDisk", [&] { return std::to_string(size); });
    return d.disks.createRamDisk(size);
}

int16_t FTL_DestroyRamDisk(char letter) {
    sim::Device &d = Dev();
    // A NUL letter is logged as '?' to keep the log readable; the disks model still gets the
    // letter unchanged.
    d.enterLogged("FTL_DestroyRamDisk", [&] { return std::string(1, letter ? letter : '?'); });
    return d.disks.destroyRamDisk(letter);
}

DgCardInfo *GetCardInfo(void) {
    sim::Device &d = Dev();
    d.enter("GetCardInfo");
    sim::Disks &k = d.disks;
    // With no usable card as the current device the record is reset, so details of an earlier card
    // do not linger. Callers share this one record: a later call overwrites what an earlier
    // pointer shows.
    if (k.isCard(k.ftlDevice) && k.cards[static_cast<size_t>(k.ftlDevice)].usable())
        k.cards[static_cast<size_t>(k.ftlDevice)].fill(&g_cardInfo);
    else
        g_cardInfo = DgCardInfo{};
    return &g_cardInfo;
}

} // extern "C"
