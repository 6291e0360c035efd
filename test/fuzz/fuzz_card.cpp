// The card registers as the card-information screen decodes them: the input is a card's
// CID and CSD, its type, size and slot, put into the card model, from which GetCardInfo
// reads the record the screen shows; what follows is a card record as it may come from
// any driver (strings without their NUL), shown by the screen itself. Unattended, so the
// screen's key wait returns at once.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "platform/ftl.h"
#include "shell/input.h"
#include "tests/sd_card.h"

namespace {

// CID, CSD, type (2 bytes), size in bytes (8), slot byte (bit 0: B:, else A:).
struct CardInput {
    uint8_t cid[16], csd[16];
    uint8_t type[2], size[8];
    uint8_t slot;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    sim::Device &d = dgfuzz::SharedDevice();
    DgSetRunMode(kRunUnattended);
    CardInput in;
    std::memset(&in, 0, sizeof in);
    std::memcpy(&in, data, size < sizeof in ? size : sizeof in);
    uint16_t slot = (in.slot & 1) ? 2 : 1;
    sim::CardSlot &card = d.disks.cards[slot];
    card.state = sim::CardState::Present;
    std::memcpy(card.cid.data(), in.cid, 16);
    std::memcpy(card.csd.data(), in.csd, 16);
    card.csdGiven = true; // the registers stay as given
    card.type = static_cast<uint16_t>(in.type[0] | in.type[1] << 8);
    uint64_t bytes = 0;
    for (int i = 7; i >= 0; --i)
        bytes = bytes << 8 | in.size[i];
    card.sizeBytes = bytes;
    (void)DgSdCardInfo(slot);
    if (size > sizeof in) {
        // On the heap at its exact size, so that a read past the record is caught.
        auto *info = new DgCardInfo;
        std::memset(info, 0, sizeof *info);
        size_t n = size - sizeof in < sizeof *info ? size - sizeof in : sizeof *info;
        std::memcpy(info, data + sizeof in, n);
        DgShowCardInfo(info);
        delete info;
    }
    dgfuzz::EndInput(d);
    return 0;
}
