// sdklib disk and folder calls on the device's file system.
#include <string>

#include "device.h"
#include "platform/sdklib.h"

using sim::Dev;

extern "C" {

int16_t _getdisk(void) {
    Dev().enter("_getdisk");
    return Dev().files->getDisk();
}

int16_t _setdisk(int16_t drive) {
    Dev().enterLogged("_setdisk", [&] { return std::to_string(drive); });
    return Dev().files->setDisk(drive);
}

int16_t _GetDriverType(const char *root) {
    sim::Device &d = Dev();
    // A null root becomes an empty string, which the length test below turns into kDriveNone.
    std::string r = root ? root : "";
    d.enterLogged("_GetDriverType", [&] { return "\"" + r + "\""; });
    // Only the first two characters count, so "C:" and "C:\DIAG" give the same answer.
    if (r.size() < 2 || r[1] != ':') return kDriveNone;
    // Clearing bit 0x20 makes an ASCII letter upper case ('c' 0x63 becomes 'C' 0x43), so the keys
    // of driveTypes must be upper-case letters to be found.
    char letter = static_cast<char>(r[0] & ~0x20);
    auto it = d.driveTypes.find(letter);
    if (it == d.driveTypes.end()) return kDriveNone;
    if (it->second == "fixed") return kDriveFixed;
    if (it->second == "removable") return kDriveRemovable;
    return kDriveNone;
}

int16_t _achdir(const char *path) {
    Dev().enterLogged("_achdir", [&] { return std::string("\"") + (path ? path : "") + "\""; });
    // A null path is answered with -1 here and does not reach the file system model.
    return path ? Dev().files->chdir(path) : -1;
}

int16_t _agetcurdir(int16_t drive, char *buf) {
    sim::Device &d = Dev();
    d.enter("_agetcurdir");
    std::string dir = d.files->curdir(drive);
    // 79 characters and the terminator make 80 bytes, so the caller's buffer must hold at least
    // that. A longer folder name leaves the buffer untouched.
    if (dir.size() > 79) return -1;
    // std::string::copy writes no terminator, hence the explicit one on the next line.
    dir.copy(buf, dir.size());
    buf[dir.size()] = '\0';
    return 0;
}

int32_t _afindfirst(const char *pattern, DgFindData *fd, uint16_t attrib) {
    Dev().enterLogged("_afindfirst", [&] {
        return std::string("\"") + (pattern ? pattern : "") + "\"," + std::to_string(attrib);
    });
    return pattern ? Dev().files->findFirst(pattern, attrib, fd) : -1;
}

int16_t _afindnext(int32_t handle, DgFindData *fd) {
    Dev().enter("_afindnext");
    return Dev().files->findNext(handle, fd);
}

int16_t _findclose(int32_t handle) {
    Dev().enter("_findclose");
    return Dev().files->findClose(handle);
}

} // extern "C"
