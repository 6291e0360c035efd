// sdklib file calls and drive letters on the disks model.
#include <string>

#include "device.h"
#include "platform/disk.h"

using sim::Dev;

namespace {

// Opening and closing cost this much flat, and TransferUs adds it to each read and write on top of
// the time for the bytes.
constexpr uint64_t kFileCallUs = 200; // a file-system call on the device
// Used as an integer divisor, so a remainder of one to three bytes adds no time.
constexpr uint64_t kBytesPerUs = 4;   // flash and card transfers, about 4 MB/s

void *Handle(DgFile *f) {
    return static_cast<void *>(f);
}

// Microseconds for one transfer: 4096 bytes take 200 + 4096 / 4 = 1224, and a transfer that moved
// nothing still costs the 200 of the call.
uint64_t TransferUs(uint64_t bytes) {
    return kFileCallUs + bytes / kBytesPerUs;
}

} // namespace

extern "C" {

DgFile *_afopen(const char *path, const char *mode) {
    sim::Device &d = Dev();
    // Null arguments are logged as empty strings, because building a std::string from a null
    // pointer is undefined.
    d.enterLogged("_afopen", [&] {
        return "\"" + std::string(path ? path : "") + "\",\"" + (mode ? mode : "") + "\"";
    });
    // Spent before the null check, so a refused open costs as much time as a real one.
    d.spend(kFileCallUs);
    if (!path || !mode) return nullptr;
    return static_cast<DgFile *>(d.disks.open(path, mode));
}

uint32_t _fread(void *buffer, uint32_t size, uint32_t count, DgFile *file) {
    sim::Device &d = Dev();
    d.enterLogged("_fread", [&] { return std::to_string(size) + "," + std::to_string(count); });
    uint32_t n = d.disks.read(Handle(file), buffer, size, count);
    // The charge follows the items really moved, not those asked for, so it can only come after
    // the read. Widening n first keeps the product from wrapping at 32 bits.
    d.spend(TransferUs(static_cast<uint64_t>(n) * size));
    return n;
}

uint32_t _fwrite(const void *buffer, uint32_t size, uint32_t count, DgFile *file) {
    sim::Device &d = Dev();
    d.enterLogged("_fwrite", [&] { return std::to_string(size) + "," + std::to_string(count); });
    uint32_t n = d.disks.write(Handle(file), buffer, size, count);
    d.spend(TransferUs(static_cast<uint64_t>(n) * size));
    return n;
}

int16_t __fseek(DgFile *file, int32_t offset, int16_t origin) {
    sim::Device &d = Dev();
    d.enterLogged("__fseek", [&] { return std::to_string(offset) + "," + std::to_string(origin); });
    return d.disks.seek(Handle(file), offset, origin);
}

int16_t _fseek(DgFile *file, int32_t offset, int16_t origin) {
    return __fseek(file, offset, origin);
}

int32_t _filesize(DgFile *file) {
    sim::Device &d = Dev();
    d.enter("_filesize");
    return d.disks.fileSize(Handle(file));
}

int16_t _fclose(DgFile *file) {
    sim::Device &d = Dev();
    d.enter("_fclose");
    d.spend(kFileCallUs);
    return d.disks.close(Handle(file));
}

char _getdiskchar(int16_t drive) {
    sim::Device &d = Dev();
    d.enterLogged("_getdiskchar", [&] { return std::to_string(drive); });
    return d.disks.letter(drive);
}

int16_t _getdisknum(void) {
    sim::Device &d = Dev();
    d.enter("_getdisknum");
    return d.disks.count();
}

// Zero means formatted. A drive that does not exist gives 1, the same as one that is there but
// unformatted.
int16_t _isformateddisk(int16_t drive) {
    sim::Device &d = Dev();
    d.enterLogged("_isformateddisk", [&] { return std::to_string(drive); });
    // The state is looked up only for a drive that exists; otherwise s stays null and the test
    // below answers 1.
    sim::DiskState *s = d.disks.exists(drive) ? d.disks.state(drive) : nullptr;
    return s && s->formatted ? 0 : 1;
}

} // extern "C"
