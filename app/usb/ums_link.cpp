// PC link over USB mass storage: the link disk, its handshake files, the hidden drives,
// the service's status screens and the pass-through requests.
#include "usb/ums_link.h"

#include <cstdio>
#include <cstring>

#include "platform/disk.h"
#include "platform/ftl.h"
#include "platform/sdklib.h"
#include "platform/usb_storage.h"
#include "production/disks.h"
#include "shell/input.h"

char chLinkDisk = 'Z';
int16_t wUmsQuit = 0;
int16_t wUmsResult = 0;
DgUmsRequestProc pfnUmsRequest = nullptr;

namespace {

constexpr uint32_t kRamDiskSize = 0x10000;
constexpr uint32_t kCableOut = 36; // kEvUsbCable data: the cable was pulled
constexpr uint16_t kKeyEsc = 1;
constexpr int kMaxDrives = 26;
constexpr size_t kRequestSize = 96;

const char *const kReplyFile = "C:\\DIAGNOSE\\UMSREPLY.DAT";
const char *const kSynchFile = "C:\\DIAGNOSE\\UMSSYNCH.DAT";
const char *const kOverFile = "C:\\DIAGNOSE\\UMSOVER.DAT";

// The handlers the link replaced, by drive number.
DgDeviceExistProc g_savedHandlers[kMaxDrives];

DgFile *OpenLinkFile(const char *pszPath, const char *pszMode) {
    char path[kLinkPathSize];
    if (DgLinkPath(chLinkDisk, pszPath, path, sizeof path) != 0) return nullptr;
    for (int i = 0; i < kLinkOpenTries; ++i) {
        DgFile *f = _afopen(path, pszMode);
        if (f) return f;
    }
    return nullptr;
}

void StatusLine(int16_t y, const char *text) {
    WriteAlignString(2, y, text, static_cast<int16_t>(GetMaxScrX() - 2), 0, DgTextColor());
}

void StatusArea(const char *line1, const char *line2) {
    ClearSetArea(0, 48, GetMaxScrX(), 80, 0);
    StatusLine(48, line1);
    StatusLine(64, line2);
}

// One look at the input: the cable pulled or Esc ends the link.
bool InputEndsLink() {
    DgEvent ev;
    if (!TestPendEvent(&ev) && !TestKeyEvent(&ev)) return false;
    if (!GetEvent(&ev)) return false;
    if (ev.type == kEvUsbCable) return ev.dwData == kCableOut;
    if (ev.type != kEvKeyGroup) return false;
    for (int i = 0; i < DgEventEntryCount(&ev); ++i) {
        if (ev.entries[i].type == kEntryKeyOther) {
            ClearEvent(&ev);
            break;
        }
        if (ev.entries[i].wCode == kKeyEsc) return true;
    }
    return false;
}

} // namespace

int DgLinkPath(char chLetter, const char *pszPath, char *pszOut, size_t nOutSize) {
    if (nOutSize == 0) return -1;
    pszOut[0] = '\0';
    const char *rest = pszPath;
    if (rest[0] != '\0' && rest[1] == ':') rest += 2;
    size_t n = std::strlen(rest);
    if (n + 3 > nOutSize) return -1;
    pszOut[0] = chLetter;
    pszOut[1] = ':';
    std::memcpy(pszOut + 2, rest, n + 1);
    return 0;
}

int16_t DgOpenLinkDisk() {
    chLinkDisk = 'Z';
    int16_t drive = FTL_CreateRamDisk(kRamDiskSize);
    if (drive == -1) return -1;
    chLinkDisk = _getdiskchar(drive);
    int16_t formatted = DgFormatDisk(drive, kFat12);
    // The caller gives up on -1: the disk it will not use is destroyed here.
    if (formatted == -1) DgCloseLinkDisk(chLinkDisk);
    return formatted;
}

int16_t DgCloseLinkDisk(char chLetter) {
    FTL_DestroyRamDisk(chLetter); // the letter the disk was given, Z unless Z was taken
    return 0;
}

int32_t DgLinkWriteFile(const char *pszPath, const void *pData, uint32_t n) {
    DgFile *f = OpenLinkFile(pszPath, "wb+");
    if (!f) return -1;
    uint32_t written = n != 0 ? _fwrite(pData, 1, n, f) : 0;
    _fclose(f);
    return static_cast<int32_t>(written);
}

int32_t DgLinkReadFile(const char *pszPath, void *pBuffer, uint32_t n) {
    DgFile *f = OpenLinkFile(pszPath, "rb");
    if (!f) return -1;
    uint32_t got = _fread(pBuffer, 1, n, f);
    _fclose(f);
    return static_cast<int32_t>(got);
}

void DgUmsRun(const char *pszFormat, const char *pszPrefix, const char *pszCommand,
              const char *pszPath) {
    int16_t n = _getdisknum();
    if (n > kMaxDrives) n = kMaxDrives;
    wUmsQuit = 0;
    char request[kRequestSize];
    int len = std::snprintf(request, sizeof request, pszFormat, pszPrefix, pszCommand, pszPath);
    if (len < 0) len = 0;
    if (static_cast<size_t>(len) >= sizeof request) len = sizeof request - 1;
    DgLinkWriteFile(kReplyFile, request, static_cast<uint32_t>(len));
    const char synch = 0x00;
    DgLinkWriteFile(kSynchFile, &synch, 1);
    DgLinkWriteFile(kOverFile, "00", 2);
    SetPassThroughCallBack(DgUmsPassThrough);
    ClearScreen(0);
    // Every drive but the last, the link disk, is hidden from the PC.
    for (int16_t i = 0; i < n - 1; ++i)
        g_savedHandlers[i] = FTL_SetDeviceExistHandle(i, DgUmsNotPresent);
    USBMassStorageRun(DgUmsStatus, 0);
    for (int16_t i = 0; i < n - 1; ++i)
        FTL_SetDeviceExistHandle(i, g_savedHandlers[i]);
    SetPassThroughCallBack(nullptr);
    char first = 0;
    DgLinkReadFile(kSynchFile, &first, 1);
}

int16_t DgUmsStatus(uint16_t wState, uint16_t wPrevious) {
    switch (wState) {
    case kUmsIdle:
        if (wState != wPrevious)
            StatusArea("Waiting for operation of PC side...", "(Press ESC key return.)");
        break;
    case kUmsAccess:
        if (wState != wPrevious) {
            uint32_t old = rgbSetColor(0xFF0000);
            StatusArea("Accessing by PC, data is transmiting...",
                       "(Please don't break connection!)");
            rgbSetColor(old);
        }
        break;
    case kUmsInitialising:
        StatusLine(1, "USB mass storage initializing...");
        break;
    case kUmsInitFailed:
        StatusLine(16, "Mass storage initialized failure.");
        break;
    case kUmsInitDone:
        StatusLine(16, "Mass storage initialized successfull.");
        break;
    case kUmsQuit:
        StatusLine(112, "USB mass storage is quit.");
        break;
    default:
        break;
    }
    bool end = InputEndsLink();
    return end || wUmsQuit ? 1 : 0;
}

void DgUmsPassThrough(char *pBuffer, uint32_t dwLength, uint32_t dwState) {
    if (!pBuffer) return;
    if (dwState == 0) {
        // Exact and case-sensitive: "quit" is a serial code like any other.
        // The text ends at its NUL or its length, whichever comes first.
        if (dwLength >= 4 && std::memcmp(pBuffer, "QUIT", 4) == 0 &&
            (dwLength == 4 || pBuffer[4] == '\0')) {
            wUmsQuit = 1;
            return;
        }
        int16_t r = 1;
        if (pfnUmsRequest) r = pfnUmsRequest(pBuffer, dwLength);
        wUmsResult = r;
        return;
    }
    WriteAlignString(3, 160, "return result to PC!", static_cast<int16_t>(GetMaxScrX() - 3), 0,
                     DgTextColor());
    if (dwLength < 3) return; // no room for the answer and its NUL
    std::memcpy(pBuffer, wUmsResult == 1 ? "OK" : "NG", 3);
}

int16_t DgUmsNotPresent() {
    return -1;
}
