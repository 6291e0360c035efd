// Reads of a read-only file through its mapping.
#include "models/mapped_file.h"

#include <cstdio>
#include <cstring>

#include "core/host.h"

namespace sim {

// Copies from the mapping while the position lies inside it and reads through the handle beyond
// that. One position serves both, so a single read can start in the mapping and finish in the
// file.
MappedReader::MappedReader(int fd) : files_(CurrentHost().files()), fd_(fd) {
    FileInfo info;
    if (!files_.info(fd, &info).ok() || info.size == 0) return;
    map_ = files_.map(fd, static_cast<size_t>(info.size));
}

MappedReader::~MappedReader() {
    unmap();
}

void MappedReader::unmap() {
    files_.unmap(map_);
    map_ = {};
}

size_t MappedReader::read(void *buf, size_t n) {
    auto *out = static_cast<uint8_t *>(buf);
    size_t got = 0;
    if (pos_ < map_.size) {
        got = n < map_.size - pos_ ? n : static_cast<size_t>(map_.size - pos_);
        std::memcpy(out, map_.data + pos_, got);
        pos_ += got;
    }
    // One call may bring less than was asked, so it repeats; end of file and an error both just
    // leave a short count.
    while (got < n) { // past the mapping: what the file has gained since
        FileResult r = files_.readAt(fd_, out + got, n - got, pos_);
        if (r.value <= 0) break;
        got += static_cast<size_t>(r.value);
        pos_ += static_cast<uint64_t>(r.value);
    }
    return got;
}

bool MappedReader::seek(int64_t offset, int whence) {
    int64_t from = 0;
    if (whence == SEEK_CUR) {
        from = static_cast<int64_t>(pos_);
    } else if (whence == SEEK_END) {
        FileInfo info;
        if (!files_.info(fd_, &info).ok()) return false;
        from = static_cast<int64_t>(info.size);
    } else if (whence != SEEK_SET) {
        return false;
    }
    // Checked before the sum is formed: from 10, an offset of -10 reaches 0 and -11 is refused.
    if (offset < -from) return false;
    pos_ = static_cast<uint64_t>(from + offset);
    return true;
}

} // namespace sim
