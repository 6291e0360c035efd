// Device reset: the architecture driver first, the software-reset register on K62 models.
#include "main/reset.h"

#include <cstring>

#include "main/tools.h"
#include "platform/ioctl.h"
#include "platform/sdklib.h"
#include "platform/system_reset.h"
#include "shell/model_name.h"

namespace {

constexpr uint32_t kArchAccess = 0x80000000; // read
constexpr uint32_t kArchShare = 1;
constexpr uint32_t kArchFlags = 0x80;
constexpr uint32_t kClearedTicks = 50;

} // namespace

void DgResetDevice() {
    DgHandle h = CreateFile(kDevArch, kArchAccess, kArchShare, nullptr, kDevOpenExisting,
                            kArchFlags, nullptr);
    if (h != InvalidHandle() && h != nullptr) {
        DeviceIoControl(h, kIoctlArchReset, nullptr, 0, nullptr, 0, nullptr, nullptr);
        CloseHandle(h);
        return;
    }
    // Only the K62 boards reach the reset register this way.
    char model[16];
    DgModelName(model);
    if (std::strstr(model, "K62") != nullptr) DgRegWrite32(kRegSoftReset, kSoftResetMagic);
}

int32_t DgReset() {
    ClearScreen(0);
    Delay(kClearedTicks);
    DgResetDevice();
    return 1;
}
