// The card in each slot (A: and B:): whether one is in, masked or write-protected, its
// size and type, and its CID and CSD registers, from which the card record of GetCardInfo
// is read. The CID is the truth: its fields (MID, OID, PNM, PSN, date) are read and written
// in the layout of the card's type (SD and SDHC, or MMC).
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct DgCardInfo;

namespace sim {

enum class CardState { None, Present, Masked };

// The CID's fields.
struct CidFields {
    uint8_t mid = 0;
    std::string oid; // SD: 2 characters; MMC: 1 byte, kept as 2 hex digits
    std::string pnm; // SD: 5 characters; MMC: 6
    uint8_t prv = 0x10;
    uint32_t psn = 0;
    int year = 2010, month = 1; // SD: 2000..2255; MMC: 1997..2012
};

struct CardSlot {
    CardState state = CardState::None;
    bool writeProtected = false;
    uint64_t sizeBytes = 1ull << 31;
    uint16_t type = 1; // 0 other, 1 SD, 2 MMC, 3 SDHC; other values are passed on as they are
    std::array<uint8_t, 16> cid{};
    std::array<uint8_t, 16> csd{};
    bool csdGiven = false; // card.X.csd set: size and type changes no longer rebuild it
    std::string image;     // a FAT image file holding the card's files; empty: its folder

    [[nodiscard]] bool usable() const { return state == CardState::Present; }
    [[nodiscard]] bool isMmc() const { return type == 2; }

    [[nodiscard]] CidFields fields() const;
    void setFields(const CidFields &f); // re-encodes the CID (and its CRC)
    void setType(uint16_t t);           // keeps the CID's fields in the new layout
    void rebuildCsd();                  // from the size and type, unless csdGiven
    void fill(DgCardInfo *info) const;  // the record of GetCardInfo
};

// A plausible card: 2 GiB SD, a CID and CSD that describe it. serial tells slots apart.
CardSlot DefaultCard(uint32_t serial);

// 32 hex digits <-> 16 bytes.
std::string HexRegister(const std::array<uint8_t, 16> &r);
bool ParseRegister(const std::string &text, std::array<uint8_t, 16> *out);

} // namespace sim
