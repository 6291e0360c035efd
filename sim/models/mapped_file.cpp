// Reads of a read-only file through its mapping.
#include "models/mapped_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

MappedReader::MappedReader(int fd) : fd_(fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size <= 0) return;
    void *p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE,
                   fd, 0);
    if (p == MAP_FAILED) return;
    madvise(p, static_cast<size_t>(st.st_size), MADV_SEQUENTIAL);
    map_ = static_cast<const uint8_t *>(p);
    mapSize_ = static_cast<size_t>(st.st_size);
}

MappedReader::~MappedReader() {
    unmap();
}

void MappedReader::unmap() {
    if (map_) munmap(const_cast<uint8_t *>(map_), mapSize_);
    map_ = nullptr;
    mapSize_ = 0;
}

size_t MappedReader::read(void *buf, size_t n) {
    auto *out = static_cast<uint8_t *>(buf);
    size_t got = 0;
    if (pos_ < mapSize_) {
        got = n < mapSize_ - pos_ ? n : static_cast<size_t>(mapSize_ - pos_);
        std::memcpy(out, map_ + pos_, got);
        pos_ += got;
    }
    while (got < n) { // past the mapping: what the file has gained since
        ssize_t r = pread(fd_, out + got, n - got, static_cast<off_t>(pos_));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
        pos_ += static_cast<uint64_t>(r);
    }
    return got;
}

bool MappedReader::seek(int64_t offset, int whence) {
    int64_t from = 0;
    if (whence == SEEK_CUR) {
        from = static_cast<int64_t>(pos_);
    } else if (whence == SEEK_END) {
        struct stat st;
        if (fstat(fd_, &st) != 0) return false;
        from = st.st_size;
    } else if (whence != SEEK_SET) {
        return false;
    }
    if (offset < -from) return false;
    pos_ = static_cast<uint64_t>(from + offset);
    return true;
}

} // namespace sim
