// The names a FAT disk of the device can hold, and how it compares them: a name is at most
// 255 characters, holds no control character nor any of \ / : * ? " < > |, and does not end
// in a dot or a space; two names that differ only in the case of ASCII letters are one.
#pragma once

#include <filesystem>
#include <string>

namespace sim {

constexpr size_t kMaxDiskName = 255;
// A file in the root of a host folder given as a disk that marks it as one: the device never
// sees it.
constexpr const char *kDiskMarker = ".dgsim-disk";

// A name of a path the program gives (wildcards allowed where asked): the rules the disks
// resolve paths by.
bool ValidDiskName(const std::string &name, bool wildcards);
// A name a disk can hold as an entry: the rules above, and no trailing dot or space (the
// device would drop them and find another name).
bool DiskCanHold(const std::string &name);
bool SameDiskName(const std::string &a, const std::string &b);
bool LessDiskName(const std::string &a, const std::string &b); // case ignored first

// Walks a host folder that is to be a disk: empty when the device's disk can hold every
// entry, else the first that it cannot (a name it cannot hold, or two names it would take
// for one), named by their paths from the folder. The marker is not one of them.
std::string FindUnholdableName(const std::filesystem::path &folder);

} // namespace sim
