// Whole-folder and whole-file work on the host's files, built from its single calls: a
// folder with the folders on its way, a tree removed without following links, folder tests,
// and an open file read to its end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/host_files.h"

namespace sim {

// The folder and every missing folder on its way; a folder already there is no failure.
FileResult MakeFolders(HostFiles &files, const std::string &path);
// The file, link or folder at path with all it holds; a link is removed, not followed. A
// missing path is no failure.
FileResult RemoveTree(HostFiles &files, const std::string &path);
// The path is a folder (a link to one counts).
bool IsFolder(HostFiles &files, const std::string &path);
// The path is a link itself.
bool IsLinkPath(HostFiles &files, const std::string &path);
// The rest of an open file's bytes, after *out's; a failed read is the result.
FileResult ReadToEnd(HostFiles &files, int handle, std::vector<uint8_t> *out);

} // namespace sim
