// Checksums of the files of disk C:: every file whose header starts with M F or I F carries
// the 16-bit sum of all its bytes at byte 6; the walk sums each through one 16 KiB buffer.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/disk.h"
#include "platform/sdklib.h"
#include "production/checksum.h"
#include "shell/files.h"
#include "shell/input.h"

constexpr size_t kPathSize = 260;  // a longer path is a file that cannot be opened
constexpr uint32_t kFileSumAt = 6; // the stored sum, little-endian

static int16_t g_bFilesPass = 1; // cleared by any file that fails
static int16_t g_wWaitOnNg = 0;

static bool IsDriveRoot(const char *dir) {
    return std::strlen(dir) == 3 && std::toupper(static_cast<unsigned char>(dir[0])) == 'C' &&
           dir[1] == ':' && dir[2] == '\\';
}

// The current folder of the current disk, a separator, the name. False when it won't fit.
static bool BuildPath(char *path, const char *name) {
    char dir[80];
    if (_agetcurdir(_getdisk(), dir) != 0) dir[0] = '\0';
    dir[sizeof dir - 1] = '\0';
    size_t n = std::strlen(dir);
    const char *sep = "";
    if (!IsDriveRoot(dir) && n > 0 && dir[n - 1] != '\\') sep = "\\";
    int len = std::snprintf(path, kPathSize, "%s%s%s", dir, sep, name);
    return len > 0 && static_cast<size_t>(len) < kPathSize;
}

static uint16_t SumWholeFile(DgFile *f, int32_t size, uint8_t *buf) {
    uint16_t sum = 0;
    _fseek(f, 0, kSeekSet);
    for (int32_t left = size; left > 0;) {
        uint32_t chunk = left > static_cast<int32_t>(kFileSumChunk) ? kFileSumChunk
                                                                    : static_cast<uint32_t>(left);
        uint32_t got = _fread(buf, 1, chunk, f);
        sum = static_cast<uint16_t>(sum + DgByteSum16(buf, got));
        if (got != chunk) break; // a short read leaves the sum short: a mismatch
        left -= static_cast<int32_t>(chunk);
    }
    return sum;
}

static void ShowFileLine(const char *text) {
    int maxX = GetMaxScrX();
    ClearSetArea(0, 0, static_cast<int16_t>(maxX + 1), 16, 0);
    WriteAlignString(0, 0, text, static_cast<int16_t>(maxX), 0, DgTextColor());
}

// One file that cannot be checked: the walk cannot pass with it.
static int16_t Unreadable() {
    g_bFilesPass = 0;
    return 0;
}

int16_t DgCheckFileSum(const char *name, int16_t waitOnNg) {
    char path[kPathSize];
    if (!BuildPath(path, name)) return Unreadable();
    DgFile *f = _afopen(path, "rb");
    if (f == nullptr) return Unreadable();
    int32_t size = _filesize(f);
    auto *buf = size < 0 ? nullptr : static_cast<uint8_t *>(lmalloc(kFileSumChunk));
    if (buf == nullptr) {
        _fclose(f);
        return Unreadable();
    }
    int16_t result = 1;
    uint8_t head[2] = {0, 0};
    _fread(head, 1, 2, f);
    if ((head[0] == 'M' || head[0] == 'I') && head[1] == 'F') {
        uint8_t stored[2] = {0, 0};
        _fseek(f, kFileSumAt, kSeekSet);
        _fread(stored, 1, 2, f);
        uint16_t wStored = static_cast<uint16_t>(stored[0] | stored[1] << 8);
        uint16_t wSum = SumWholeFile(f, size, buf);
        char line[kPathSize + 32];
        if (wSum == wStored) {
            std::snprintf(line, sizeof line, "%s CHECKSUM %X OK.", name, wSum);
            ShowFileLine(line);
        } else {
            g_bFilesPass = 0;
            result = 0;
            std::snprintf(line, sizeof line, "%s CHECKSUM NG.", name);
            ShowFileLine(line);
            if (waitOnNg) {
                ClearAllEvents();
                DgWaitKey();
            }
        }
    }
    _lfree(buf);
    _fclose(f);
    return result;
}

static int16_t CheckOneFile(const char *name) {
    return DgCheckFileSum(name, g_wWaitOnNg);
}

static int16_t DiskMessage(const char *text) {
    WriteAlignString(0, 0, text, GetMaxScrX(), 0, DgTextColor());
    Delay(50);
    return 0;
}

int16_t DgCheckDiskFiles(int16_t waitOnNg) {
    if (_setdisk(0) == -1) return 0;
    if (_isformateddisk(0) != 0) return DiskMessage("DISK C NOT FORMATED!");
    if (_achdir("C:\\") != 0) return DiskMessage("CHANGE FOLDER ERROR!");
    g_bFilesPass = 1;
    g_wWaitOnNg = waitOnNg;
    int16_t status = 1;
    DgSetFileCallback(CheckOneFile);
    uint16_t wNotWalked = 0;
    DgCountFilesTree("*.*", &status, &wNotWalked);
    DgSetFileCallback(nullptr);
    ClearAllEvents();
    return wNotWalked == 0 ? g_bFilesPass : 0; // a folder left out is no pass
}
