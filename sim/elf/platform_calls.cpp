// Each platform call served for the emulated program by the simulator's implementation of
// it: the generic marshalling where parameters and result are numbers, records and strings,
// and by hand where a call takes buffers whose size another argument gives, handles, or
// records that hold pointers.
#include "elf/platform_calls.h"

#include <string>

#include "device.h"
#include "elf/guest_format.h"
#include "elf/marshal.h"
#include "models/tp_controller.h"
#include "platform/corelib.h"
#include "platform/cpu.h"
#include "platform/disk.h"
#include "platform/ftl.h"
#include "platform/ioctl.h"
#include "platform/krnllib.h"
#include "platform/nand.h"
#include "platform/pnl.h"
#include "platform/sdklib.h"
#include "platform/system_reset.h"
#include "platform/usb.h"
#include "platform/usb_storage.h"

namespace sim::elf {

namespace {

// Slots of the platform's data area that calls hand records back in.
constexpr uint32_t kCardSlot = 1, kFaultsSlot = 2;
constexpr uint32_t kGuestPhysWindowSize = 20; // five words on the device
constexpr uint32_t kGuestTpFwRecordSize = 12;
constexpr uint32_t kCurDirSize = 80;

DgHandle HandleOf(uint32_t v) {
    return v == 0xFFFFFFFFu ? InvalidHandle() : reinterpret_cast<DgHandle>(uintptr_t{v});
}

uint32_t WordOf(DgHandle h) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h));
}

void Put32(uint8_t *p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

uint32_t Get32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

template <auto F>
void Serve(ElfProgram &p) {
    ServeGeneric(p, F);
}

template <>
void Serve<&::PrintfXY>(ElfProgram &p) {
    ArgWords a(p);
    auto x = Arg<int16_t>::take(a), y = Arg<int16_t>::take(a);
    std::string text = FormatGuest(Arg<const char *>::take(a), a);
    Put(p, ::PrintfXY(x, y, "%s", text.c_str()));
}

template <>
void Serve<&::WriteComDebugMsg>(ElfProgram &p) {
    ArgWords a(p);
    std::string text = FormatGuest(Arg<const char *>::take(a), a);
    ::WriteComDebugMsg("%s", text.c_str());
}

template <>
void Serve<&::GetCurrentPathA>(ElfProgram &p) {
    ArgWords a(p);
    uint32_t buf = a.word();
    auto size = Arg<int16_t>::take(a);
    auto *host = reinterpret_cast<char *>(p.bytes(buf, size > 0 ? size : 0, "buffer", true));
    Put(p, ::GetCurrentPathA(host, size));
}

template <>
void Serve<&::_agetcurdir>(ElfProgram &p) {
    ArgWords a(p);
    auto drive = Arg<int16_t>::take(a);
    auto *host = reinterpret_cast<char *>(p.bytes(a.word(), kCurDirSize, "buffer", true));
    Put(p, ::_agetcurdir(drive, host));
}

template <>
void Serve<&::CreateFile>(ElfProgram &p) {
    ArgWords a(p);
    const char *name = Arg<const char *>::take(a);
    uint32_t access = a.word(), share = a.word();
    a.word(); // security: not looked at
    uint32_t creation = a.word(), flags = a.word();
    DgHandle templ = HandleOf(a.word());
    p.cpu().setReg(0, WordOf(::CreateFile(name, access, share, nullptr, creation, flags, templ)));
}

template <>
void Serve<&::CloseHandle>(ElfProgram &p) {
    ArgWords a(p);
    Put(p, ::CloseHandle(HandleOf(a.word())));
}

namespace {

// The input of a control call as its driver reads it.
const void *ControlInput(ElfProgram &p, const std::string &dev, uint32_t code, uint32_t in,
                         uint32_t inSize, DgTpFwRecord *record) {
    bool usb = dev == kDevUsb || dev == kDevUsbHost;
    if (usb && (code == kIoctlUsbEnable || code == kIoctlUsbSetRecv))
        return reinterpret_cast<const void *>(HostReceive(in)); // the receive callback
    if (dev == kDevPanel && code == kIoctlPnlWriteFw && in != 0) {
        const uint8_t *r = p.bytes(in, kGuestTpFwRecordSize, "firmware record", false);
        uint32_t image = Get32(r), length = Get32(r + 4);
        record->dwLength = length;
        record->dwSum = Get32(r + 8);
        // The controller takes only a whole program: a record of another length is refused
        // before the image is read.
        record->pbImage = length == kTpFirmwareSize
                              ? p.bytes(image, length, "firmware image", false)
                              : reinterpret_cast<uint8_t *>(p.cpu().host(image, 1));
        return record;
    }
    bool writesIn = usb && code == kIoctlUsbDevInfo; // the information goes into the input
    return p.bytes(in, inSize, "input buffer", writesIn);
}

} // namespace

template <>
void Serve<&::DeviceIoControl>(ElfProgram &p) {
    ArgWords a(p);
    DgHandle h = HandleOf(a.word());
    uint32_t code = a.word(), in = a.word(), inSize = a.word(), out = a.word(), outSize = a.word();
    uint32_t returned = a.word();
    DgTpFwRecord record{};
    const void *hostIn = ControlInput(p, p.device().drivers.nameOf(h), code, in, inSize, &record);
    void *hostOut = p.bytes(out, outSize, "output buffer", true);
    auto *hostReturned = reinterpret_cast<uint32_t *>(p.bytes(returned, 4, "count", true));
    Put(p, ::DeviceIoControl(h, code, const_cast<void *>(hostIn), inSize, hostOut, outSize,
                             hostReturned, nullptr));
}

template <>
void Serve<&::lmalloc>(ElfProgram &p) {
    ArgWords a(p);
    p.cpu().setReg(0, p.guestOf(::lmalloc(a.word()), "a heap block"));
}

template <>
void Serve<&::lcalloc>(ElfProgram &p) {
    ArgWords a(p);
    uint32_t count = a.word(), size = a.word();
    p.cpu().setReg(0, p.guestOf(::lcalloc(count, size), "a heap block"));
}

template <>
void Serve<&::_lfree>(ElfProgram &p) {
    ArgWords a(p);
    uint32_t block = a.word();
    // A block the heap never gave out is counted as a bad free, wherever it points.
    void *host = p.cpu().host(block, 1);
    ::_lfree(host ? host : reinterpret_cast<void *>(uintptr_t{block}));
}

template <>
void Serve<&::_fread>(ElfProgram &p) {
    ArgWords a(p);
    uint32_t buf = a.word(), size = a.word(), count = a.word();
    DgFile *file = Arg<DgFile *>::take(a);
    void *host = p.bytes(buf, uint64_t{size} * count, "buffer", true);
    Put(p, ::_fread(host, size, count, file));
}

template <>
void Serve<&::_fwrite>(ElfProgram &p) {
    ArgWords a(p);
    uint32_t buf = a.word(), size = a.word(), count = a.word();
    DgFile *file = Arg<DgFile *>::take(a);
    const void *host = p.bytes(buf, uint64_t{size} * count, "buffer", false);
    Put(p, ::_fwrite(host, size, count, file));
}

template <>
void Serve<&::nand_read_page>(ElfProgram &p) {
    ArgWords a(p);
    uint32_t chip = a.word(), page = a.word(), dest = a.word(), count = a.word(), access = a.word();
    const Flash &f = p.device().flash;
    uint64_t pageSize = chip < static_cast<uint32_t>(f.chipCount) ? f.chips[chip].pageSize : 0;
    void *host = p.bytes(dest, pageSize * count, "page buffer", true);
    Put(p, ::nand_read_page(chip, page, host, count, access));
}

template <>
void Serve<&::_ReadFile>(ElfProgram &p) {
    ArgWords a(p);
    auto file = Arg<DgRomFile>::take(a);
    uint32_t dest = a.word(), size = a.word();
    Put(p, ::_ReadFile(file, p.bytes(dest, size, "buffer", true), size));
}

template <>
void Serve<&::DgVirtToPhys>(ElfProgram &p) {
    ArgWords a(p);
    // Only an address of the program's own memory has a physical one.
    Put(p, ::DgVirtToPhys(p.cpu().host(a.word(), 1)));
}

template <>
void Serve<&::DgPhysMap>(ElfProgram &p) {
    ArgWords a(p);
    uint32_t phys = a.word(), size = a.word();
    uint8_t *out = p.bytes(a.word(), kGuestPhysWindowSize, "window record", true);
    DgPhysWindow w{};
    int16_t r = ::DgPhysMap(phys, size, out ? &w : nullptr);
    if (r == 0 && out) {
        // The window's halfwords are the RAM the program sees at its physical address; the
        // fault table is copied where the program can read it.
        uint32_t faults = p.platformData(w.pFaults, w.nFaults * sizeof(DgPhysFault), kFaultsSlot);
        Put32(out, w.dwPhys);
        Put32(out + 4, w.dwSize);
        Put32(out + 8, p.guestOf(const_cast<const uint16_t *>(w.pwData), "the RAM window"));
        Put32(out + 12, faults);
        Put32(out + 16, w.nFaults);
    }
    Put(p, r);
}

template <>
void Serve<&::GetCardInfo>(ElfProgram &p) {
    p.cpu().setReg(0, p.platformData(::GetCardInfo(), sizeof(DgCardInfo), kCardSlot));
}

const CallEntry kCalls[] = {
#define DG_PLATFORM_CALL(number, name) {#name, &Serve<&::name>},
#include "platform_call_table.inc"
#undef DG_PLATFORM_CALL
};
const size_t kCallCount = sizeof kCalls / sizeof kCalls[0];

} // namespace sim::elf
