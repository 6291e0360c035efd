// A file opened for reading only, read through a mapping of it: a program that reads a big
// file in small pieces costs one copy per piece and no system call, and bytes the file
// gained after the mapping are read from the file itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/host_files.h"

namespace sim {

class MappedReader {
  public:
    // fd, a handle of the current host's files, stays the caller's. Without a mapping (an
    // empty file, a failed map, a host that cannot map) every read goes to the file.
    explicit MappedReader(int fd);
    ~MappedReader();
    MappedReader(const MappedReader &) = delete;
    MappedReader &operator=(const MappedReader &) = delete;

    size_t read(void *buf, size_t n); // from the position on; it moves past what was read
    // As fseek: SEEK_SET, SEEK_CUR or SEEK_END; false (nothing moves) for a position
    // before the start.
    bool seek(int64_t offset, int whence);
    // The file is about to be cut short: reading a mapped page past its new end would
    // fault, so from now on every read goes to the file.
    void unmap();

  private:
    HostFiles &files_;
    int fd_;
    FileMapping map_;
    uint64_t pos_ = 0;
};

} // namespace sim
