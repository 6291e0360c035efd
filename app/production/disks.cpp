// Disk and card services on the FTL and file-system calls, and the format screen.
#include "production/disks.h"

#include <cstdio>

#include "platform/disk.h"
#include "platform/ftl.h"
#include "platform/ioctl.h"
#include "platform/sdklib.h"
#include "shell/input.h"
#include "shell/timer.h"

namespace {

// Wraps the FTL and file-system calls for card state, mounting, switching and formatting. The
// shared state is the device the FTL currently serves: DgCardProtected and DgFormatDisk note it,
// switch to the drive they need and then ask for the old one again. A format runs from
// DgFormatDiskScreen through DgFormatDisk, which selects the drive, low-formats it if it is drive
// 0, and picks the FAT type from its size.
constexpr uint32_t kFtlAccess = 0x40000000; // write
constexpr uint32_t kFtlShare = 2;
constexpr uint32_t kFtlAttributes = 0x80; // normal
constexpr uint32_t kFormatNoteTicks = 300;
constexpr uint32_t kScreenTicks = 200;

constexpr uint64_t kFat12Below = 0x400000; // 4 MiB
constexpr uint64_t kFat16UpTo = 0x4000000; // 64 MiB

bool IsCardSlot(int16_t drive) {
    return drive == 1 || drive == 2;
}

// A note of the low-level format, where the format screen's lines do not reach.
void FormatNote(const char *text) {
    int16_t maxX = GetMaxScrX();
    int16_t mid = static_cast<int16_t>((maxX + 1) / 2);
    WriteAlignString(mid, mid, text, maxX, 2, DgTextColor());
    Delay(kFormatNoteTicks);
}

} // namespace

// A masked card counts as existing too, which is why DgInitDisk also asks DgCardMasked.
int DgCardExists(int16_t drive) {
    return FTL_CheckExist(drive) != kFtlNoCard;
}

int DgCardMasked(int16_t drive) {
    return FTL_CheckExist(drive) == kFtlMasked;
}

int DgCardProtected(int16_t drive) {
    int16_t kept = FTL_GetCurrentDevice();
    // Without the switch FTL_CheckWP would answer for the device the FTL still serves;
    // a card the FTL cannot reach is not known to be writable.
    int isProtected = 1;
    if (FTL_ChangeDriver(drive) == 0) isProtected = FTL_CheckWP() != 0;
    FTL_ChangeDriver(kept);
    return isProtected;
}

int16_t DgInitDisk(int16_t drive) {
    if (IsCardSlot(drive)) {
        if (!DgCardExists(drive)) return -1;
        if (DgCardMasked(drive)) return -1;
    }
    return InitSmartMediaInfo(drive);
}

// Tries at least once and looks at the clock only after a failure, so a slow attempt is not cut
// short. A disk that stays unformatted uses up the whole time-out.
int DgMountDisk(int16_t drive) {
    DgTime start;
    DgTimerStart(&start);
    for (;;) {
        if (DgInitDisk(drive) == 0) {
            _setdisk(drive);
            return 1;
        }
        if (DgTimerElapsed(&start, kMountSeconds)) return 0;
    }
}

int DgSelectDriver(int16_t drive) {
    DgTime start;
    DgTimerStart(&start);
    for (;;) {
        if (FTL_ChangeDriver(drive) == 0) return 1;
        if (DgTimerElapsed(&start, kSelectSeconds)) return 0;
    }
}

// Both bounds belong to FAT16: 0x400000 and 0x4000000 bytes give kFat16, while 0x4000001 gives
// kFat32.
int16_t DgFormatTypeForSize(uint64_t bytes) {
    if (bytes < kFat12Below) return kFat12;
    if (bytes <= kFat16UpTo) return kFat16;
    return kFat32;
}

int16_t DgLowFormatFlash() {
    DgHandle h = CreateFile(kDevFtl, kFtlAccess, kFtlShare, nullptr, kDevOpenExisting,
                            kFtlAttributes, nullptr);
    if (h == InvalidHandle() || h == nullptr) {
        FormatNote("CreateFile FAILURE.");
        return 0; // the high-level format goes on without it
    }
    uint32_t in = 0;
    // The result is passed on unchanged; DgFormatDisk takes 0 as success.
    int16_t result =
        DeviceIoControl(h, kIoctlFtlLowFormat, &in, sizeof in, nullptr, 0, nullptr, nullptr);
    CloseHandle(h);
    return result;
}

// Repeats the bounds of DgFormatTypeForSize, so the two must change together.
static void TraceFormatType(uint64_t bytes) {
    if (bytes < kFat12Below)
        WriteComDebugMsg("DiskSize < 0x400000\n");
    else if (bytes <= kFat16UpTo)
        WriteComDebugMsg("size else\n");
    else
        WriteComDebugMsg("DiskSize > 0x4000000\n");
}

int16_t DgFormatDisk(int16_t drive, int16_t) {
    // Must be read before the switch, or the earlier device is lost.
    int16_t kept = FTL_GetCurrentDevice();
    if (DgSelectDriver(drive) != 1) return -1;
    WriteComDebugMsg("DgFormatDisk: drive %d selected\n", drive);
    if (drive == 0) {
        WriteComDebugMsg("DgFormatDisk: low-level format of the flash\n");
        if (DgLowFormatFlash() != 0) {
            WriteComDebugMsg("DgFormatDisk: low-level format failed\n");
            FormatNote("Low Format FAILURE1.");
            DgSelectDriver(kept);
            return -1;
        }
    }
    uint32_t high = 0;
    // The size is that of the current device, so this has to follow DgSelectDriver. The high half
    // comes back through the pointer.
    uint32_t low = FTL_GetCurDiskSize(&high);
    uint64_t bytes = static_cast<uint64_t>(high) << 32 | low;
    TraceFormatType(bytes);
    int16_t result = FormatSmartMedia(drive, DgFormatTypeForSize(bytes));
    WriteComDebugMsg("run to here1111111\n");
    // The format's result is already held, so switching back does not alter what the caller gets.
    DgSelectDriver(kept);
    WriteComDebugMsg("run to here222222\n");
    return result;
}

int16_t DgFormatDiskScreen(int16_t drive, int16_t) {
    int16_t maxX = GetMaxScrX(), maxY = GetMaxScrY();
    int16_t width = static_cast<int16_t>(maxX - 8);
    ClearScreen(0);
    DrawRect(0, 0, maxX, maxY, 0);
    // Checked before anything is formatted; a low battery returns 0 with the disk untouched.
    if (BatteryLowCheck(0, 0) != 0) {
        WriteAlignString(8, 20, "BATTERY LOW TO FORMAT!", width, 0, DgTextColor());
        Delay(kScreenTicks);
        return 0;
    }
    char title[32];
    std::snprintf(title, sizeof title, "FORMAT DISK %c...", _getdiskchar(drive));
    WriteAlignString(8, 20, title, width, 0, DgTextColor());
    int16_t ok = DgFormatDisk(drive) == 0;
    WriteAlignString(8, 40, ok ? "DISK FORMATTING COMPLETED." : "DISK FORMATTING FAILURE.", width,
                     0, DgTextColor());
    Delay(kScreenTicks);
    return ok;
}
