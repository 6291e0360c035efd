// Stubs of the row tests not part of this build (see pending.h): each shows the
// not-available notice and fails, so that no row passes without its test.
#include "menus/pending.h"

#include "platform/ftl.h"
#include "shell/unavailable.h"

int16_t DgSdRwTest(uint16_t) {
    return static_cast<int16_t>(DgNotAvailable("SD CARD R/W TEST"));
}
int16_t DgSdCardInfo(uint16_t) {
    return static_cast<int16_t>(DgNotAvailable("SD CARD INFO"));
}
int16_t DgFormatDiskScreen(int16_t, int16_t) {
    return static_cast<int16_t>(DgNotAvailable("FORMAT DISK C"));
}
int32_t DgShowNandInfo() {
    return DgNotAvailable("N-FLASH INFO");
}
int32_t DgFlashBadBlockCheck() {
    return DgNotAvailable("CHK BAD FLASH");
}
int16_t DgBootCheckSum(uint16_t *, uint16_t *) {
    return static_cast<int16_t>(DgNotAvailable("FLASH BOOT CHECKSUM"));
}
int16_t DgKernelCheckSum(uint16_t *, uint16_t *) {
    return static_cast<int16_t>(DgNotAvailable("NAND FLASH(CODE) CHECKSUM"));
}
int16_t DgBootBiosCheck(int16_t) {
    return static_cast<int16_t>(DgNotAvailable("BOOT & BIOS CHECKSUM"));
}
int16_t DgFlashDataCheck(int16_t) {
    return static_cast<int16_t>(DgNotAvailable("ROM CHECK"));
}
int16_t DgCheckDiskFiles(int16_t) {
    return static_cast<int16_t>(DgNotAvailable("NAND FLASH(FS) CHECK"));
}
int16_t DgFormatDisk(int16_t drive, int16_t) {
    int16_t previous = FTL_GetCurrentDevice();
    if (FTL_ChangeDriver(drive) != 0) return -1;
    uint32_t high = 0;
    uint32_t low = FTL_GetCurDiskSize(&high);
    int16_t type = high != 0 || low > 0x4000000 ? kFat32 : low >= 0x400000 ? kFat16 : kFat12;
    int16_t result = FormatSmartMedia(drive, type);
    FTL_ChangeDriver(previous);
    return result;
}
int32_t DgHidTest() {
    return DgNotAvailable("USB HOST TEST");
}
int32_t DgTemperatureMenu() {
    return DgNotAvailable("TEMPERATURE TEST");
}
int32_t DgHumidityMenu() {
    return DgNotAvailable("HUMIDITY TEST");
}
