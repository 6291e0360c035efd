// Factory settings block: unreadable-block rule, serial number update, bounded field texts.
#include "production/factory_settings.h"

#include <cstring>

#include "platform/krnllib.h"
#include "platform/sdklib.h"
#include "shell/input.h"

int16_t DgReadTadOrBlank(TadInfo *pTad) {
    int16_t status = ReadTADInfo(pTad);
    if (status != 0) std::memset(pTad, kTadBlankByte, sizeof *pTad);
    return status;
}

int DgTadFieldText(char *pszOut, size_t nOutSize, const char *pField, size_t nFieldSize) {
    if (nOutSize == 0) return 0;
    pszOut[0] = '\0';
    if (static_cast<uint8_t>(pField[0]) == kTadBlankByte) return 0;
    // Bounded like strnlen, which the device's C library does not offer.
    const void *nul = std::memchr(pField, 0, nFieldSize);
    size_t n = nul ? static_cast<size_t>(static_cast<const char *>(nul) - pField) : nFieldSize;
    if (n > nOutSize - 1) n = nOutSize - 1;
    std::memcpy(pszOut, pField, n);
    pszOut[n] = '\0';
    return 1;
}

int16_t DgWriteSerialNo(const char *pSerial) {
    TadInfo tad;
    DgReadTadOrBlank(&tad);
    std::memcpy(tad.szSerialNo, pSerial, sizeof tad.szSerialNo);
    return WriteTADInfo(&tad);
}

int16_t DgSerialCodeUpdate(const char *pRequest, uint32_t dwLength) {
    // The PC may send fewer than 16 bytes: take what came, never read past it.
    char serial[kTadSerialSize];
    std::memset(serial, 0, sizeof serial);
    uint32_t n = pRequest ? dwLength : 0;
    if (n > sizeof serial) n = sizeof serial;
    if (n > 0) std::memcpy(serial, pRequest, n);
    int16_t status = DgWriteSerialNo(serial);
    const char *text =
        status == 0 ? "SERIAL CODE UPDATE SUCCESSFULL!" : "SERIAL CODE UPDATE FAILURE!";
    WriteAlignString(3, 144, text, static_cast<int16_t>(GetMaxScrX() - 3), 0, DgTextColor());
    return status == 0 ? 1 : 0;
}
