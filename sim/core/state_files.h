// Files of the state folder: read only when they are regular files, written whole (a
// temporary file renamed over the old one), and the folder checked before a run starts.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sim {

enum class ReadResult { Read, Missing, Failed };

// Reads a whole regular file without blocking on FIFOs or devices. On Failed, err says
// what is wrong with the file, naming its path.
ReadResult ReadStateFile(const std::string &path, std::string *data, std::string *err);

// Loads a state file that holds exactly size bytes (a factory block, a firmware image) into
// out. A missing file is no error and leaves out as it is; a file of another size is, and
// the message says how to start over. what names the contents ("a factory settings block").
std::string LoadFixedStateFile(const std::string &path, const char *what, void *out, size_t size);

// Writes data to path + ".tmp", flushes it to the disk and renames it over path, so that the
// file is either the old one or the new one whole. Empty on success, else the error.
std::string WriteStateFile(const std::string &path, const std::string &data);

// Checks, before a run, that the folder can be used: created when missing, a searchable and
// writable folder, and each of the named files that exists a writable regular file. Empty
// when usable, else what is wrong and what to do.
std::string CheckStateFolder(const std::string &dir, const std::vector<std::string> &files);

// Holds the state folder for this process (one dgsim per folder): a lock on its file
// dgsim.lock, held until the returned handle of the host's files is closed (at the latest when the
// process ends, however it ends). -1 with *why naming the process that holds it.
int LockStateFolder(const std::string &dir, std::string *why);

} // namespace sim
