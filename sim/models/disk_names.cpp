// The device's disk names.
#include "models/disk_names.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace sim {

namespace fs = std::filesystem;

namespace {

// Checks and compares disk names, and searches a host folder for entries the device could not tell
// apart or hold. Comparison folds ASCII letters to upper case and leaves other bytes alone, so the
// result does not depend on the locale.
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string Folded(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), Upper);
    return s;
}

std::string Quoted(const fs::path &p) {
    return "'" + p.generic_string() + "'";
}

} // namespace

bool ValidDiskName(const std::string &n, bool wildcards) {
    if (n.empty() || n.size() > kMaxDiskName) return false;
    for (char ch : n) {
        // Unsigned, or bytes from 0x80 up could be negative and be refused as control characters.
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || std::strchr("<>:\"|", ch)) return false;
        if (!wildcards && (ch == '*' || ch == '?')) return false;
    }
    return true;
}

bool DiskCanHold(const std::string &n) {
    // A host name may contain a backslash, which a device path would split at. ValidDiskName runs
    // first and refuses an empty name, which back() needs.
    return ValidDiskName(n, false) && n.find('\\') == std::string::npos && n.back() != '.' &&
           n.back() != ' ';
}

bool SameDiskName(const std::string &a, const std::string &b) {
    return a.size() == b.size() && Folded(a) == Folded(b);
}

bool LessDiskName(const std::string &a, const std::string &b) {
    std::string ua = Folded(a), ub = Folded(b);
    // Names equal but for case are ordered by their bytes, \"A\" before \"a\", so the order stays
    // fixed.
    return ua != ub ? ua < ub : a < b;
}

std::string FindUnholdableName(const fs::path &folder) {
    std::error_code ec;
    std::map<fs::path, std::map<std::string, std::string>> seen; // folder -> folded -> name
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        fs::path rel = it->path().lexically_relative(folder);
        std::string name = it->path().filename().string();
        if (it.depth() == 0 && name == kDiskMarker) continue;
        if (!DiskCanHold(name)) return Quoted(rel) + " is a name the device's disk cannot hold";
        // Names clash only within one parent folder: \"a.txt\" and \"A.TXT\" both fold to
        // \"A.TXT\", and the second emplace fails.
        auto [at, added] = seen[rel.parent_path()].emplace(Folded(name), name);
        if (!added)
            return Quoted(rel.parent_path() / at->second) + " and " + Quoted(rel) +
                   " are one name on the device's disk (its names ignore case)";
    }
    // A failed listing ends the loop too, so the error must be told apart from a finished walk.
    if (ec) return "cannot list " + folder.string() + ": " + ec.message();
    return {};
}

} // namespace sim
