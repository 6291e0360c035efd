// Reading and writing the state folder's files.
#include "core/state_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace sim {

namespace {

constexpr size_t kMaxStateFile = 64u << 20; // far above any model's file

std::string Errno(const std::string &what, const std::string &path) {
    return "cannot " + what + " " + path + ": " + std::strerror(errno);
}

const char *KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// Owner permission bits count as well as access(): root may write a file marked read-only,
// yet the user who marked it means it to be kept.
bool Writable(const std::string &path, const struct stat &st) {
    return ::access(path.c_str(), W_OK) == 0 && (st.st_mode & S_IWUSR) != 0;
}

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    [[nodiscard]] int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

bool WriteAll(int fd, const std::string &data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

ReadResult ReadStateFile(const std::string &path, std::string *data, std::string *err) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; the type is checked on the
    // open file so that it cannot change between the check and the read.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        if (errno == ENOENT) return ReadResult::Missing;
        *err = Errno("open", path);
        return ReadResult::Failed;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        *err = Errno("examine", path);
        return ReadResult::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        *err = path + " is " + KindOf(st.st_mode) + ", not a file of the device's state";
        return ReadResult::Failed;
    }
    if (static_cast<size_t>(st.st_size) > kMaxStateFile) {
        *err = path + " is too large (" + std::to_string(st.st_size) + " bytes)";
        return ReadResult::Failed;
    }
    data->clear();
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *err = Errno("read", path);
            return ReadResult::Failed;
        }
        if (n == 0) break;
        data->append(buf, static_cast<size_t>(n));
        if (data->size() > kMaxStateFile) {
            *err = path + " is too large";
            return ReadResult::Failed;
        }
    }
    return ReadResult::Read;
}

std::string LoadFixedStateFile(const std::string &path, const char *what, void *out, size_t size) {
    std::string data, err;
    ReadResult r = ReadStateFile(path, &data, &err);
    if (r == ReadResult::Missing) return {};
    if (r == ReadResult::Failed) return err;
    if (data.size() != size)
        return path + ": " + what + " is " + std::to_string(size) + " bytes, this file has " +
               std::to_string(data.size()) + " (remove it to start from the profile)";
    std::memcpy(out, data.data(), size);
    return {};
}

std::string WriteStateFile(const std::string &path, const std::string &data) {
    std::string tmp = path + ".tmp";
    Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (fd.get() < 0) return Errno("create", tmp);
    if (!WriteAll(fd.get(), data) || ::fsync(fd.get()) != 0) {
        std::string e = Errno("write", tmp);
        ::unlink(tmp.c_str());
        return e;
    }
    if (::close(fd.release()) != 0) return Errno("write", tmp);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        std::string e = Errno("replace", path);
        ::unlink(tmp.c_str());
        return e;
    }
    // The rename itself reaches the disk with the folder.
    std::string dir = std::filesystem::path(path).parent_path().string();
    Fd dfd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dfd.get() >= 0) ::fsync(dfd.get());
    return {};
}

std::string CheckStateFolder(const std::string &dir, const std::vector<std::string> &files) {
    const std::string fix = "\n  (choose another folder with --state DIR, or fix its permissions)";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return Errno("create the state folder", dir) + fix;
    if (!S_ISDIR(st.st_mode)) return "the state folder " + dir + " is " + KindOf(st.st_mode) + fix;
    if (::access(dir.c_str(), R_OK | W_OK | X_OK) != 0 ||
        (st.st_mode & (S_IRUSR | S_IWUSR | S_IXUSR)) != (S_IRUSR | S_IWUSR | S_IXUSR))
        return "the state folder " + dir + " is not readable, writable and searchable" + fix;
    for (const std::string &name : files) {
        std::string path = (std::filesystem::path(dir) / name).string();
        struct stat fst {};
        if (::stat(path.c_str(), &fst) != 0) {
            if (errno == ENOENT) continue;
            return Errno("examine", path) + fix;
        }
        if (!S_ISREG(fst.st_mode))
            return path + " is " + KindOf(fst.st_mode) + "; remove it or choose another folder";
        if (!Writable(path, fst))
            return path + " is read-only: the run would replace it" +
                   "\n  (make it writable, or choose another folder with --state DIR)";
    }
    return {};
}

int LockStateFolder(const std::string &dir, std::string *why) {
    std::string path = (std::filesystem::path(dir) / "dgsim.lock").string();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        *why = Errno("open the lock", path);
        return -1;
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &lock) != 0) {
        struct flock holder = lock;
        std::string who = ::fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK
                              ? "dgsim process " + std::to_string(holder.l_pid)
                              : std::string("another process");
        ::close(fd);
        *why = "the state folder " + dir + " is in use by " + who + " (its lock " + path +
               ")\n  (stop that run, or give another folder with "
               "--state DIR)";
        return -1;
    }
    std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) (void)WriteAll(fd, pid);
    return fd;
}

} // namespace sim
