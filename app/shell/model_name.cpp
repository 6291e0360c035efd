#include "shell/model_name.h"

#include <cstring>

#include "platform/sdklib.h"

void DgModelName(char *out) {
    MasterIdInfo info;
    GetMasterIDInfo(&info);
    // Bounded like strnlen, which the device's C library does not offer.
    const size_t max = sizeof info.szModelName - 1;
    const void *nul = std::memchr(info.szModelName, 0, max);
    size_t n = nul ? static_cast<size_t>(static_cast<const char *>(nul) - info.szModelName) : max;
    size_t keep = n > 7 ? n - 7 : 0;
    std::memcpy(out, info.szModelName, keep);
    out[keep] = '\0';
}
