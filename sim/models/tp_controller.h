// The touch-panel controller behind the driver "\\?\PNL": the firmware it holds (16 KiB,
// kept in the state folder as tp_fw.bin), the byte sum it reports, the writing of a new image,
// and faults of its open, its sum read and its write.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/fault.h"
#include "core/persistence.h"

namespace sim {

class Registry;
class DriverTable;

constexpr size_t kTpFirmwareSize = 0x4000;

// The firmware release the controllers leave the factory with: the image the diagnostics
// carry (app/main/tp_fw.bin, embedded at build time).
extern const uint8_t kTpShippedFirmware[kTpFirmwareSize];

struct TpController {
    static constexpr const char *kFileName = "tp_fw.bin"; // in the state folder
    std::array<uint8_t, kTpFirmwareSize> firmware{};
    bool failOpen = false;  // fault.pnl_open
    bool failRead = false;  // fault.pnl_read: the sum request fails
    bool failWrite = false; // fault.pnl_write: the write is refused, the firmware kept
    uint64_t writes = 0;    // images stored since the start
    // The state folder (the device's stateDir, set by the device): an image written is kept
    // there at once, as the controller's flash keeps it. Empty: nothing is kept.
    const std::string *stateDir = nullptr;

    TpController() { setKind("match"); }

    [[nodiscard]] uint16_t sum() const; // 16-bit byte sum, as the controller reports it
    // "match" (the shipped release), "old" (an earlier release), "blank" (all 0xFF, never
    // programmed) or "other" (anything else written to it).
    [[nodiscard]] std::string kind() const;
    std::string setKind(const std::string &kind); // empty or error

    std::string load(const std::string &dir); // tp_fw.bin if present; empty or error
    [[nodiscard]] std::string save(const std::string &dir) const;
};

// tp.fw, tp.fw_sum, tp.fw_writes, fault.pnl_open, fault.pnl_read, fault.pnl_write; the
// "\\?\PNL" driver; the tp_fw.bin persistence.
void RegisterTpControllerKeys(Registry &r, DriverTable &drivers, TpController &c,
                              PersistenceList &kept);

// Faults of this part (core/fault.h).
inline constexpr Fault kFaultPnlOpen{"fault.pnl_open", "opening \\\\?\\PNL fails",
                                     "the touch-panel controller"};
inline constexpr Fault kFaultPnlRead{
    .key = "fault.pnl_read",
    .doc = "the firmware sum cannot be read",
    .where = "the touch-panel controller",
    .more = "the controller does not answer the sum request (code 0x101 fails)"};
inline constexpr Fault kFaultPnlWrite{.key = "fault.pnl_write",
                                      .doc = "the firmware write is refused",
                                      .where = "the touch-panel controller",
                                      .more =
                                          "code 0x102 fails; the controller keeps its firmware"};

} // namespace sim
