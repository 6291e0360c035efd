// A fresh folder of the test's own under the system's temporary folder. Named by mkdtemp, not
// by the process id: tests run at once, and a WebAssembly build gives every process one id.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace dgtest {

inline std::filesystem::path NewTempDir(const std::string &prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

} // namespace dgtest
