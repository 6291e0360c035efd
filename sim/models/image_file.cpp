// Image files read whole, bounded, from regular files only.
#include "models/image_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim::flash {

namespace {

std::string Errno(const std::string &what, const std::string &path) {
    return "cannot " + what + " " + path + ": " + std::strerror(errno);
}

std::string Megabytes(uint64_t n) {
    return n >= (1u << 20) && n % (1u << 20) == 0 ? std::to_string(n >> 20) + " MiB"
                                                  : std::to_string(n) + " bytes";
}

} // namespace

std::string ReadImageFile(const std::string &path, uint64_t maxBytes, Bytes *out) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; the type is checked on the open
    // file, so that it cannot change between the check and the read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return Errno("open", path);
    struct stat st {};
    std::string error;
    if (::fstat(fd, &st) != 0) {
        error = Errno("examine", path);
    } else if (!S_ISREG(st.st_mode)) {
        error = path + " is not a readable file (only a regular file is)";
    } else if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        error = path + " is " + std::to_string(st.st_size) + " bytes, more than any such image (" +
                Megabytes(maxBytes) + ")";
    } else {
        out->resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < out->size()) {
            ssize_t n = ::read(fd, out->data() + done, out->size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = Errno("read", path);
                break;
            }
            if (n == 0) { // the file shrank while it was read
                out->resize(done);
                break;
            }
            done += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    return error;
}

} // namespace sim::flash
