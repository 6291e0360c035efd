// Stubs of the row tests not part of this build (see pending.h): each shows the
// not-available notice and fails, so that no row passes without its test.
#include "menus/pending.h"

#include "shell/unavailable.h"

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
