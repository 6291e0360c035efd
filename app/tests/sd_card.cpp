// SD card tests: slot state, a 512-byte pattern written to the card and read back, and
// the card's CID, CSD and identification fields on one screen.
#include "tests/sd_card.h"

#include <cstring>

#include "platform/disk.h"
#include "platform/ftl.h"
#include "platform/sdklib.h"
#include "production/disks.h"
#include "shell/input.h"

namespace {

// One row of the slot table: the heading shown and the path of the test file that WriteAndCompare
// creates.
struct DgSdSlot {
    const char *szTitle;
    const char *szTestFile;
};

// Indexed directly by slot number, so the first entry only fills place 0, which DgSdRwTest turns
// away. With three entries, slots 1 and 2 are accepted and 3 is refused.
const DgSdSlot kSdSlots[] = {
    {"", ""},
    {"TEST CARD A", "A:\\DIAG_SD.TST"},
    {"TEST CARD B", "B:\\DIAG_SD.TST"},
};
constexpr uint16_t kSlotCount = sizeof kSdSlots / sizeof kSdSlots[0];

constexpr uint32_t kTestFileSize = 512;
constexpr uint8_t kPattern = 0x55;
constexpr uint32_t kStateTicks = 200;
constexpr uint16_t kInfoAttr = 0x100;

// Indexed by the card's wType; entry 0 also serves types above kCardSdhc.
const char *const kCardTypeNames[] = {"unknow Card", "SD Card", "MMC Card", "SDHC Card"};

void Centred(int16_t y, const char *text) {
    int16_t maxX = GetMaxScrX();
    WriteAlignString(static_cast<int16_t>((maxX + 1) / 2), y, text, static_cast<int16_t>(maxX - 4),
                     2, DgTextColor());
}

// Clears the band first, because a shorter text would leave the ends of the previous one standing.
void ShowState(const char *text) {
    ClearSetArea(2, 80, static_cast<int16_t>(GetMaxScrX() - 2), 100, 0);
    Centred(80, text);
    Delay(kStateTicks);
}

// Writes the pattern and reads it back: 1 when all 512 bytes came back unchanged. A
// transfer that moves fewer bytes than asked fails.
int WriteAndCompare(const char *path) {
    // Static storage keeps 1024 bytes off the stack, but both buffers outlive the call and are
    // shared by every run.
    static uint8_t abPattern[kTestFileSize];
    static uint8_t abReadBack[kTestFileSize];
    // The buffer still holds the pattern of an earlier run, which would compare equal without this
    // clearing.
    std::memset(abReadBack, 0, sizeof abReadBack);
    std::memset(abPattern, kPattern, sizeof abPattern);
    DgFile *f = _afopen(path, "wb+");
    if (!f) {
        Centred(120, "OPEN SD FILE FAILURE!");
        return 0;
    }
    uint32_t written = _fwrite(abPattern, 1, kTestFileSize, f);
    // Closing before the second open hands on buffered data and makes the read start at byte 0 of
    // the file.
    _fclose(f);
    f = _afopen(path, "rb");
    if (!f) return 0;
    uint32_t read = _fread(abReadBack, 1, kTestFileSize, f);
    int ok = written == kTestFileSize && read == kTestFileSize &&
             std::memcmp(abReadBack, abPattern, kTestFileSize) == 0;
    _fclose(f);
    return ok;
}

// A register's 16 bytes from line *line on: two lines of eight on a screen of at most 320
// pixels, one line on a wider one.
void ShowRegister(int *line, const char *label, const uint8_t *bytes) {
    // Sixteen columns would start their last byte at 50 + 19 * 15 = 335, off a 320-pixel screen;
    // eight end at 183.
    bool narrow = GetMaxScrX() + 1 <= 320;
    PrintfXY(15, static_cast<int16_t>(20 * *line), "%s", label);
    int column = 0;
    for (int i = 0; i < 16; ++i) {
        if (narrow && column == 8) {
            ++*line;
            column = 0;
        }
        PrintfXY(static_cast<int16_t>(50 + 19 * column), static_cast<int16_t>(20 * *line), "%02X",
                 bytes[i]);
        ++column;
    }
    // Leaves *line on the next free row: starting from 1, it ends at 3 on a narrow screen and 2 on
    // a wide one.
    ++*line;
}

// A text field of the record, ended within its bounds whatever the record holds.
template <size_t N>
void CopyField(char (&out)[N + 1], const char (&field)[N]) {
    std::memcpy(out, field, N);
    out[N] = '\0';
}

} // namespace

// Presence, mask and protection are checked in that order before the card is mounted or written;
// the first one that stops the test shows its state and returns 0.
int16_t DgSdRwTest(uint16_t slot) {
    if (slot == 0 || slot >= kSlotCount) return 0; // no such slot
    const DgSdSlot &s = kSdSlots[slot];
    int16_t drive = static_cast<int16_t>(slot);
    ClearScreen(0);
    Centred(60, s.szTitle);
    Centred(80, "DETECT PROTECT");
    if (!DgCardExists(drive)) {
        ShowState("CARD NOT EXIST");
        return 0;
    }
    if (DgCardMasked(drive)) {
        ShowState("MASK CARD");
        return 0;
    }
    if (DgCardProtected(drive) == 1) {
        ShowState("PROTECTED");
        return 0;
    }
    ClearSetArea(2, 80, static_cast<int16_t>(GetMaxScrX() - 2), 100, 0);
    Centred(80, "NOT PORTECTED");
    Centred(100, "...R/W TESTING...");
    int ok = DgMountDisk(drive);
    if (ok == 1) ok = WriteAndCompare(s.szTestFile);
    Centred(100, "...R/W TESTING END...");
    Centred(140, ok ? "SD CARD TEST OK." : "SD CARD TEST NG.");
    Delay(kStateTicks);
    return static_cast<int16_t>(ok);
}

int16_t DgSdCardInfo(uint16_t slot) {
    int16_t drive = static_cast<int16_t>(slot);
    int16_t kept = FTL_GetCurrentDevice();
    FTL_ChangeDriver(drive);
    ClearScreen(0);
    // GetCardInfo takes no drive, so the switch to the slot's drive has to come first. The result
    // is used only once the card is known to exist.
    const DgCardInfo *info = GetCardInfo();
    int16_t shown = 0;
    if (!DgCardExists(drive)) {
        int16_t maxX = GetMaxScrX();
        WriteAlignString(static_cast<int16_t>((maxX + 1) / 2), 60, "Card Not Exist",
                         static_cast<int16_t>(maxX - 4), 2, kInfoAttr);
    } else {
        DgShowCardInfo(info);
        shown = 1;
    }
    // Both branches meet here, so the earlier device is current again before the wait for a key.
    FTL_ChangeDriver(kept);
    DgWaitKey();
    return shown;
}

void DgShowCardInfo(const DgCardInfo *info) {
    int16_t maxX = GetMaxScrX();
    WriteAlignString(static_cast<int16_t>((maxX + 1) / 2), 0, "[Show SD Card Info]",
                     static_cast<int16_t>(maxX - 4), 2, kInfoAttr);
    int line = 1;
    ShowRegister(&line, "CID:", info->abCid);
    ShowRegister(&line, "CSD:", info->abCsd);
    // Each call yields a row and moves on, so call it once per printed line. On a narrow screen
    // the registers use rows 1 to 4 and the first call gives 100.
    auto y = [&line] { return static_cast<int16_t>(20 * line++); };
    char szPnm[sizeof info->szPnm + 1];
    char szOid[sizeof info->szOid + 1];
    CopyField(szPnm, info->szPnm);
    CopyField(szOid, info->szOid);
    bool mmc = info->wType == kCardMmc;
    PrintfXY(15, y(), "MID: 0x%x", static_cast<unsigned>(info->dwMid));
    PrintfXY(15, y(), "PNM: %s", szPnm);
    PrintfXY(15, y(), "PSN: 0x%x", static_cast<unsigned>(info->dwPsn));
    // MMC packs the date in one byte: 0x5A gives year 10 + 1997 = 2007 and month 5. For other
    // cards wSdDate 0x0A7 gives 2010 and month 7.
    uint8_t mmcDate = info->abCid[14];
    int year = mmc ? (mmcDate & 0x0F) + 1997 : (info->wSdDate >> 4) + 2000;
    int month = mmc ? mmcDate >> 4 : info->wSdDate & 0x0F;
    PrintfXY(15, y(), "MDT: %02d.%02d", year, month);
    PrintfXY(15, y(), "Card Type: %s ", kCardTypeNames[info->wType <= kCardSdhc ? info->wType : 0]);
    // The two halves form a 64-bit byte count divided by 2^20: high 1 and low 0x80000000 give 4096
    // + 2048 = 6144.
    uint32_t megabytes = info->dwSizeHigh << 12 | info->dwSizeLow >> 20;
    PrintfXY(15, y(), "Card Size: %dM Bytes", static_cast<int>(megabytes));
    if (!mmc) PrintfXY(15, y(), "OID: %s", szOid);
}
