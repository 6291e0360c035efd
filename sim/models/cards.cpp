// Card registers: the CID's field layouts of SD and MMC cards, their CRC7, a CSD that
// describes the card's size, and the card record of GetCardInfo.
#include "models/cards.h"

#include <cstdio>
#include <cstring>

#include "platform/ftl.h"

namespace sim {

namespace {

// Register bits are numbered as SD and MMC cards number them: bit 127 is the top bit of
// byte 0, bit 0 the low bit of byte 15.
uint64_t GetBits(const std::array<uint8_t, 16> &r, int top, int width) {
    // Collects the field from its top bit down, so the first bit read ends up highest. For top 127
    // and width 8 the index is 15 - 127 / 8 = 0, which gives the whole of byte 0. Fields may cross
    // bytes but hold at most 64 bits.
    uint64_t v = 0;
    for (int b = top; b > top - width; --b)
        v = v << 1 | ((r[static_cast<size_t>(15 - b / 8)] >> (b % 8)) & 1);
    return v;
}

// Goes from the field's lowest bit up and leaves the bits around it alone. Bits of v above the
// width are dropped without notice, so callers keep values in range.
void SetBits(std::array<uint8_t, 16> *r, int top, int width, uint64_t v) {
    for (int i = 0; i < width; ++i) {
        int b = top - width + 1 + i;
        uint8_t &byte = (*r)[static_cast<size_t>(15 - b / 8)];
        uint8_t mask = static_cast<uint8_t>(1u << (b % 8));
        byte = static_cast<uint8_t>(((v >> i) & 1) ? byte | mask : byte & ~mask);
    }
}

// The CRC with polynomial x^7 + x^3 + 1, highest bit first. After the shift the old top bit of the
// CRC sits at bit 7, where it is compared with the next data bit. What remains in bit 7 is shifted
// out on the next round or masked off at the end.
uint8_t Crc7(const uint8_t *data, size_t n) {
    uint8_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        uint8_t d = data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<uint8_t>(crc << 1);
            if (((d << bit) ^ crc) & 0x80) crc ^= 0x09;
        }
    }
    return crc & 0x7F;
}

// The CRC takes bits 7..1 of the last byte, and bit 0 is always 1. It covers the first 15 bytes,
// so it must be set after all the fields.
void SealCrc(std::array<uint8_t, 16> *r) {
    (*r)[15] = static_cast<uint8_t>(Crc7(r->data(), 15) << 1 | 1);
}

// top is the highest bit of the first character. A zero byte ends the text, so the padding PutText
// writes does not come back.
std::string Text(const std::array<uint8_t, 16> &r, int top, int chars) {
    std::string s;
    for (int i = 0; i < chars; ++i) {
        auto c = static_cast<char>(GetBits(r, top - 8 * i, 8));
        if (c == '\0') break;
        s += c;
    }
    return s;
}

// Short text is padded with zero bytes and long text is cut to the field.
void PutText(std::array<uint8_t, 16> *r, int top, int chars, const std::string &s) {
    for (int i = 0; i < chars; ++i)
        SetBits(r, top - 8 * i, 8, i < static_cast<int>(s.size()) ? static_cast<uint8_t>(s[i]) : 0);
}

} // namespace

// The card's type selects the layout, so the same CID bytes decode differently once type changes.
CidFields CardSlot::fields() const {
    CidFields f;
    f.mid = static_cast<uint8_t>(GetBits(cid, 127, 8));
    if (isMmc()) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(GetBits(cid, 111, 8)));
        f.oid = hex;
        f.pnm = Text(cid, 103, 6);
        f.prv = static_cast<uint8_t>(GetBits(cid, 55, 8));
        f.psn = static_cast<uint32_t>(GetBits(cid, 47, 32));
        f.month = static_cast<int>(GetBits(cid, 15, 4));
        // The year is a 4-bit offset from 1997: a stored 13 means 2010.
        f.year = 1997 + static_cast<int>(GetBits(cid, 11, 4));
    } else {
        f.oid = Text(cid, 119, 2);
        f.pnm = Text(cid, 103, 5);
        f.prv = static_cast<uint8_t>(GetBits(cid, 63, 8));
        f.psn = static_cast<uint32_t>(GetBits(cid, 55, 32));
        f.year = 2000 + static_cast<int>(GetBits(cid, 19, 8));
        f.month = static_cast<int>(GetBits(cid, 11, 4));
    }
    return f;
}

// Encodes in the layout of the present type, so type must be set first. The register is cleared
// beforehand, so bits outside the fields are zero.
void CardSlot::setFields(const CidFields &f) {
    cid.fill(0);
    SetBits(&cid, 127, 8, f.mid);
    if (isMmc()) {
        unsigned oid = 0;
        // Text that is not hex stores nothing, and the OID stays 0.
        std::sscanf(f.oid.c_str(), "%2x", &oid);
        SetBits(&cid, 111, 8, oid);
        PutText(&cid, 103, 6, f.pnm);
        SetBits(&cid, 55, 8, f.prv);
        SetBits(&cid, 47, 32, f.psn);
        SetBits(&cid, 15, 4, static_cast<uint64_t>(f.month));
        SetBits(&cid, 11, 4, static_cast<uint64_t>(f.year - 1997));
    } else {
        PutText(&cid, 119, 2, f.oid);
        PutText(&cid, 103, 5, f.pnm);
        SetBits(&cid, 63, 8, f.prv);
        SetBits(&cid, 55, 32, f.psn);
        SetBits(&cid, 19, 8, static_cast<uint64_t>(f.year - 2000));
        SetBits(&cid, 11, 4, static_cast<uint64_t>(f.month));
    }
    SealCrc(&cid);
}

void CardSlot::setType(uint16_t t) {
    // The fields must be decoded before type changes, as the old bytes make sense only in the old
    // layout.
    CidFields f = fields();
    type = t;
    // Dates and names that the new layout cannot hold are brought into its range.
    if (isMmc()) {
        // Four bits hold offsets 0 to 15, so 2013 would be cut to 0 and read back as 1997.
        if (f.year < 1997 || f.year > 2012) f.year = 2010;
        f.oid = "01";
    } else {
        if (f.year < 2000 || f.year > 2255) f.year = 2010;
        if (f.oid.size() != 2) f.oid = "DG";
    }
    setFields(f);
    rebuildCsd();
}

void CardSlot::rebuildCsd() {
    // A register set by hand is kept whole, its CRC byte included.
    if (csdGiven) return;
    csd.fill(0);
    SetBits(&csd, 119, 8, 0x26);  // TAAC
    SetBits(&csd, 103, 8, 0x32);  // TRAN_SPEED: 25 MHz
    SetBits(&csd, 95, 12, 0x5B5); // command classes
    SetBits(&csd, 79, 1, 0);
    if (type == 3) {
        // CSD version 2: C_SIZE counts 512 KiB units.
        SetBits(&csd, 127, 2, 1);
        SetBits(&csd, 83, 4, 9);
        // 2 GiB is 4096 units and is stored as 4095. A size that is no multiple of 512 KiB is
        // rounded down.
        uint64_t units = sizeBytes >> 19;
        SetBits(&csd, 69, 22, units ? units - 1 : 0);
    } else {
        // Version 1: (C_SIZE + 1) * 2^(C_SIZE_MULT + 2) blocks of 2^READ_BL_LEN bytes.
        int blLen = 9;
        uint64_t blocks = sizeBytes >> blLen;
        // The multiplier is fixed at 7, so C_SIZE counts groups of 2^9 blocks and can express 4096
        // of them. Larger sizes need longer blocks: 2 GiB makes 8192 groups of 512-byte blocks,
        // but 4096 with 1024-byte blocks, so blLen stops at 10.
        while (blLen < 11 && (blocks >> 9) > 4096) {
            ++blLen;
            blocks >>= 1;
        }
        SetBits(&csd, 83, 4, static_cast<uint64_t>(blLen));
        uint64_t cSize = blocks >> 9;
        // Beyond 4 GiB even 2048-byte blocks do not suffice, and the field stays at its maximum.
        SetBits(&csd, 73, 12, cSize ? (cSize > 4096 ? 4095 : cSize - 1) : 0);
        SetBits(&csd, 49, 3, 7);
    }
    SetBits(&csd, 25, 3, 4);
    csd[15] = static_cast<uint8_t>(Crc7(csd.data(), 15) << 1 | 1);
}

void CardSlot::fill(DgCardInfo *info) const {
    // Clearing first leaves the date and OID empty for MMC cards, for which they are not filled in
    // below.
    std::memset(info, 0, sizeof *info);
    std::memcpy(info->abCid, cid.data(), 16);
    std::memcpy(info->abCsd, csd.data(), 16);
    CidFields f = fields();
    info->dwPsn = f.psn;
    info->dwSizeLow = static_cast<uint32_t>(sizeBytes);
    info->dwSizeHigh = static_cast<uint32_t>(sizeBytes >> 32);
    info->dwMid = f.mid;
    // The year offset sits above a 4-bit month: March 2010 gives 10 << 4 | 3, or 0xA3.
    if (!isMmc()) info->wSdDate = static_cast<uint16_t>((f.year - 2000) << 4 | (f.month & 0x0F));
    info->wType = type;
    if (!isMmc()) std::snprintf(info->szOid, sizeof info->szOid, "%s", f.oid.c_str());
    std::snprintf(info->szPnm, sizeof info->szPnm, "%s", f.pnm.c_str());
}

// The serial goes into the PSN, so default cards differ only there and in the CID's CRC. The state
// stays None, so the card is not usable until a caller marks it present.
CardSlot DefaultCard(uint32_t serial) {
    CardSlot c;
    c.setFields(CidFields{0x27, "DG", "SD02G", 0x10, serial, 2010, 3});
    c.rebuildCsd();
    return c;
}

std::string HexRegister(const std::array<uint8_t, 16> &r) {
    std::string s;
    char buf[3];
    for (uint8_t b : r) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        s += buf;
    }
    return s;
}

// Takes exactly 32 digits in either case, with no prefix or spaces, and does not check the CRC.
// Bytes are gathered in a local, so *out is unchanged on failure.
bool ParseRegister(const std::string &text, std::array<uint8_t, 16> *out) {
    if (text.size() != 32) return false;
    std::array<uint8_t, 16> r{};
    for (size_t i = 0; i < 16; ++i) {
        unsigned v = 0;
        for (size_t k = 0; k < 2; ++k) {
            char c = text[2 * i + k];
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0) return false;
            v = v << 4 | static_cast<unsigned>(d);
        }
        r[i] = static_cast<uint8_t>(v);
    }
    *out = r;
    return true;
}

} // namespace sim
