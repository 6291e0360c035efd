// File counter: walks folders with the platform's find calls.
#include "shell/files.h"

#include <cstring>

#include "platform/sdklib.h"

static DgFileCallback g_pfnFileCallback = nullptr;

void DgSetFileCallback(DgFileCallback callback) {
    g_pfnFileCallback = callback;
}

int DgCountFiles(const char *pattern, int16_t *status) {
    DgFindData fd;
    std::memset(&fd, 0, sizeof fd);
    int count = 0;
    int32_t h = _afindfirst(pattern, &fd, 0);
    if (h == -1) return 0;
    int16_t more = 0;
    for (; more != -1; more = _afindnext(h, &fd)) {
        if (fd.bAttrib & kAttrFolder) continue;
        ++count;
        if (g_pfnFileCallback && !(fd.bAttrib & kAttrVolume)) {
            *status = g_pfnFileCallback(fd.szName);
            if (*status == 0) break;
        }
    }
    _findclose(h);
    return count;
}

static bool IsDotEntry(const char *name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// A folder the walk cannot take whole: its files may go unchecked, so the caller is told.
static void NotWalked(uint16_t *pwNotWalked, const char *why) {
    WriteComDebugMsg("DgCountFilesTree: %s\n", why);
    if (pwNotWalked) ++*pwNotWalked;
}

uint16_t DgCountFilesTree(const char *pattern, int16_t *status, uint16_t *pwNotWalked) {
    char home[80];
    bool homeKnown = _agetcurdir(_getdisk(), home) == 0;
    home[sizeof home - 1] = '\0';
    unsigned total = static_cast<unsigned>(DgCountFiles(pattern, status));
    // Without its own path the walk could not come back from one subfolder to the next.
    if (!homeKnown) {
        NotWalked(pwNotWalked, "folder path cannot be read, its subfolders are not walked");
        return static_cast<uint16_t>(total);
    }
    DgFindData fd;
    std::memset(&fd, 0, sizeof fd);
    int32_t h = _afindfirst("*.*", &fd, kAttrFolder);
    if (h != -1) {
        do {
            // The listing may hold the folder itself and its parent; never descend into them.
            if (!(fd.bAttrib & kAttrFolder) || IsDotEntry(fd.szName)) continue;
            _achdir(home);
            if (_achdir(fd.szName) != 0) {
                NotWalked(pwNotWalked, "folder cannot be entered, the listing ends");
                break;
            }
            total += DgCountFilesTree(pattern, status, pwNotWalked);
        } while (_afindnext(h, &fd) == 0);
        _findclose(h);
    }
    _achdir(home);
    return static_cast<uint16_t>(total);
}
