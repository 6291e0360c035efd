// Modules beside the executable.
#include "modules.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace sim {

namespace {

// Follows the /proc/self/exe link, so the path does not depend on the working directory. If the
// link cannot be read, the file name is returned as given, and dlopen searches the library path
// for a name without a slash.
std::filesystem::path BesideExecutable(const char *file) {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path(file) : exe.parent_path() / file;
}

} // namespace

void *ModuleEntry(const char *file, const char *symbol, std::string *error) {
    void *module = dlopen(BesideExecutable(file).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char *why = dlerror();
        *error = why ? why : file;
        return nullptr;
    }
    void *entry = dlsym(module, symbol);
    // On success error stays untouched, so callers must test the returned pointer.
    if (!entry) *error = std::string(file) + " has no entry " + symbol;
    return entry;
}

} // namespace sim
