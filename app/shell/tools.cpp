// Main-menu tools not yet part of this build.
#include "shell/tools.h"

#include "shell/unavailable.h"

int32_t DgTpFwRefresh() {
    return DgNotAvailable("TP FW REFRESH");
}
int32_t DgReset() {
    return DgNotAvailable("RESET");
}
int32_t DgVersionInfo() {
    return DgNotAvailable("VERSION INFO");
}
