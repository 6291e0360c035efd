// The program's functions named on the stack through its exported symbols.
#include "display_readers.h"

#include <execinfo.h>

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace robust {

namespace {

const char *const kDisplayReaders[] = {
    "DgReadPanelData", // the information panel: versions, image size, battery, NAND line
    "DgMainMenuDraw",  // the main menu's settings row (name, contrast) and its frame rate
    "ReadBootVerEx",   // the boot version the panel shows, read once at start
};

bool AnyOnStack(const char *const *names, size_t count) {
    void *frames[64];
    int n = backtrace(frames, 64);
    char **symbols = backtrace_symbols(frames, n);
    if (!symbols) return false;
    bool found = false;
    for (int i = 0; i < n && !found; ++i)
        for (size_t k = 0; k < count; ++k)
            if (std::strstr(symbols[i], names[k])) found = true;
    std::free(symbols);
    return found;
}

} // namespace

bool StackRunsThrough(const char *name) {
    return AnyOnStack(&name, 1);
}

bool InDisplayReader() {
    return AnyOnStack(kDisplayReaders, std::size(kDisplayReaders));
}

} // namespace robust
