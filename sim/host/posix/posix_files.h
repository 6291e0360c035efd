// The host's files through the POSIX calls: the native host's, and the web build's, whose
// in-memory file system answers the same calls.
#pragma once

#include "core/host_files.h"

namespace sim {

// Has no fields: a handle is the system's own file descriptor, and whoever opened it closes it.
// Failures come back as the errno value in FileResult, not as exceptions.
class PosixFiles : public HostFiles {
  public:
    FileResult open(const std::string &path, unsigned flags, uint32_t mode) override;
    FileResult close(int handle) override;
    FileResult read(int handle, void *buf, size_t n) override;
    FileResult readAt(int handle, void *buf, size_t n, uint64_t at) override;
    // Writes everything or fails; read and readAt may return fewer bytes than asked for, so
    // callers of those have to loop.
    FileResult write(int handle, const void *buf, size_t n) override;
    FileResult seek(int handle, int64_t offset, Whence whence) override;
    FileResult truncate(int handle, uint64_t size) override;
    FileResult sync(int handle) override;
    FileResult setMode(int handle, uint32_t mode) override;
    FileResult info(int handle, FileInfo *out) override;
    FileResult pathInfo(const std::string &path, FileInfo *out, bool followLinks) override;
    FileResult access(const std::string &path, unsigned what) override;
    FileResult rename(const std::string &from, const std::string &to) override;
    FileResult remove(const std::string &path) override;
    FileResult makeFolder(const std::string &path, uint32_t mode) override;
    FileResult removeFolder(const std::string &path) override;
    FileResult setTimes(const std::string &path, int64_t ns) override;
    FileResult list(const std::string &folder, std::vector<FolderEntry> *out) override;
    // The template has to end in XXXXXX, and on success it is replaced by the real path.
    FileResult makeTempFile(std::string *pathTemplate) override;
    FileResult makeTempFolder(std::string *pathTemplate) override;
    // *holder is set only when the lock is refused.
    FileResult lock(int handle, long *holder) override;
    // The mapping stays valid after the handle is closed, until unmap.
    FileMapping map(int handle, size_t size) override;
    void unmap(FileMapping mapping) override;
};

} // namespace sim
