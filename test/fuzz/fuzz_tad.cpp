// The factory settings block as the program reads it (the field texts, the frame rate the
// LCD set-up loads) and the serial-code request the PC link hands to it. The first 512
// bytes are the block; the rest is the request.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "platform/krnllib.h"
#include "production/factory_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    sim::Device &d = dgfuzz::SharedDevice();
    size_t blockBytes = size < d.tad.bytes.size() ? size : d.tad.bytes.size();
    d.tad.bytes.fill(0xFF);
    std::memcpy(d.tad.bytes.data(), data, blockBytes);
    TadInfo tad;
    DgReadTadOrBlank(&tad);
    char text[80];
    DgTadFieldText(text, sizeof text, tad.szTadName, sizeof tad.szTadName);
    DgTadFieldText(text, sizeof text, tad.szSerialNo, sizeof tad.szSerialNo);
    (void)InitLCDFreq();
    (void)d.registry.get("tad.name");
    (void)d.registry.get("tad.serial");
    // The request in a buffer of exactly its length, so that a read past it is caught.
    size_t n = size - blockBytes;
    auto *request = new char[n ? n : 1];
    if (n) std::memcpy(request, data + blockBytes, n);
    DgSerialCodeUpdate(n ? request : nullptr, static_cast<uint32_t>(n));
    delete[] request;
    return 0;
}
