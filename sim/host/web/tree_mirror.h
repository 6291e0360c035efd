// One folder tree made the same as another, possibly of another kind of files: a web page's
// kept state copied between the browser's file system, which it keeps in IndexedDB, and the
// memory the program's thread reaches directly.
#pragma once

#include <string>

#include "core/host_files.h"

namespace sim {

// Makes `to` hold what `from` holds, folders and files, and nothing else: missing folders are
// made, files whose bytes differ written, and what `from` has not removed. A file whose bytes
// are the same is not written (the browser's storage then keeps it as it is). Links and
// other kinds of entries in `from` are left out. The first failure is the answer.
FileResult MirrorTree(HostFiles &fromFiles, const std::string &from, HostFiles &toFiles,
                      const std::string &to);

} // namespace sim
