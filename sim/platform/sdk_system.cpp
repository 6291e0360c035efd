// sdklib system calls: system variables, identity, debug port, program path, devices, heap.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "device.h"
#include "platform/sdklib.h"

using sim::Dev;

namespace {
// Copies at most size - 1 characters and terminates: ten characters into an 8-byte field leave the
// first seven. The size must be at least 1, since size - 1 would wrap at 0. strncpy writes no
// terminator when the source fills the space, so the last byte is set by hand.
void CopyText(char *dst, size_t size, const std::string &src) {
    std::strncpy(dst, src.c_str(), size - 1);
    dst[size - 1] = '\0';
}
} // namespace

extern "C" {

// Mode 0xFFFF only reads; any other mode stores the value. Both return what was there before, and
// an id not yet set reads as 0.
uint16_t SetSystemVariable(uint16_t id, uint16_t mode, uint16_t value) {
    sim::Device &d = Dev();
    d.enterLogged("SetSystemVariable", [&] {
        return std::to_string(id) + "," + std::to_string(mode) + "," + std::to_string(value);
    });
    // count is asked first because operator[] would insert an entry for an id that was merely
    // read.
    uint16_t prev = d.sysvars.count(id) ? d.sysvars[id] : 0;
    if (mode != 0xFFFF) d.sysvars[id] = value;
    return prev;
}

int16_t GetMasterIDInfo(MasterIdInfo *info) {
    sim::Device &d = Dev();
    d.enter("GetMasterIDInfo");
    // Clearing the whole structure first leaves zeros in whatever the lines below do not fill. The
    // pointer must be valid, as it is not checked.
    std::memset(info, 0, sizeof *info);
    const sim::Identity &id = d.identity;
    CopyText(info->szDataVer, sizeof info->szDataVer, id.dataVersion);
    CopyText(info->szOsVer, sizeof info->szOsVer, id.osVersion);
    CopyText(info->szReleasedVer, sizeof info->szReleasedVer, id.releasedVersion);
    CopyText(info->szModelName, sizeof info->szModelName, id.modelName);
    info->wHwOption = id.hwOption;
    info->wCodePage = id.codePage;
    return 0;
}

void WriteComDebugMsg(const char *format, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    // Messages are cut to 1023 characters; vsnprintf always terminates within the buffer.
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    sim::Device &d = Dev();
    d.enter("WriteComDebugMsg");
    d.writeTrace(buf);
}

int16_t GetCurrentPathA(char *buf, int16_t size) {
    sim::Device &d = Dev();
    d.enter("GetCurrentPathA");
    // Must come before CopyText: a size of 0 would wrap in its size - 1, and a negative one would
    // become huge in the cast to size_t.
    if (!buf || size <= 0) return -1;
    CopyText(buf, static_cast<size_t>(size), d.identity.programPath);
    return 0;
}

DgHandle CreateFile(const char *name, uint32_t access, uint32_t share, void *, uint32_t creation,
                    uint32_t flags, DgHandle) {
    sim::Device &d = Dev();
    d.enterLogged("CreateFile", [&] {
        return std::string("\"") + (name ? name : "") + "\"," + std::to_string(access) + "," +
               std::to_string(share) + "," + std::to_string(creation) + "," + std::to_string(flags);
    });
    void *h = name ? d.drivers.open(name, {access, share, creation, flags}) : nullptr;
    // A null name and an open that returns null both end as InvalidHandle(), so callers must
    // compare with that and not with null.
    return h ? h : InvalidHandle();
}

int16_t DeviceIoControl(DgHandle h, uint32_t code, void *in, uint32_t inSize, void *out,
                        uint32_t outSize, uint32_t *returned, void *) {
    sim::Device &d = Dev();
    // The log gets the control code alone; neither the buffers nor their sizes are written to it.
    d.enterLogged("DeviceIoControl", [&] { return std::to_string(code); });
    return d.drivers.control(h, code, in, inSize, out, outSize, returned);
}

int16_t CloseHandle(DgHandle h) {
    sim::Device &d = Dev();
    d.enter("CloseHandle");
    return d.drivers.close(h);
}

void *lmalloc(uint32_t size) {
    sim::Device &d = Dev();
    d.enterLogged("lmalloc", [&] { return std::to_string(size); });
    return d.heap.alloc(size, false);
}

void *lcalloc(uint32_t count, uint32_t size) {
    sim::Device &d = Dev();
    d.enterLogged("lcalloc", [&] { return std::to_string(count) + "," + std::to_string(size); });
    // Multiplied in 64 bits so that overflow can be seen: 65536 blocks of 65536 bytes make
    // 0x100000000, which is refused, where a 32-bit product would be 0.
    uint64_t total = static_cast<uint64_t>(count) * size;
    if (total > 0xFFFFFFFFu) return nullptr;
    return d.heap.alloc(static_cast<size_t>(total), true);
}

void _lfree(void *block) {
    sim::Device &d = Dev();
    d.enter("_lfree");
    d.heap.release(block);
}

} // extern "C"
