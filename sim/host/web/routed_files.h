// The host's files of two kinds behind one: chosen folder trees in memory (MemoryFiles),
// everything else on the files beside them. A web page keeps its temporary folder in memory
// so that the program's thread reaches the disks' folders there without a message to the
// page's main thread, which owns the browser's file system.
//
// A path is routed by where it lies when its "." and ".." are taken as written (there are no
// links in memory to say otherwise); a relative path, from the process's current folder.
// Handles of the memory side are numbered from kFirstMemoryHandle up, so that a handle tells
// its side. A rename from one side to the other answers EXDEV, as between two file systems.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/host_files.h"
#include "host/web/memory_files.h"

namespace sim {

class RoutedFiles final : public HostFiles {
  public:
    static constexpr int kFirstMemoryHandle = 1 << 30;

    // trees: absolute folder paths ("/tmp"), made in memory now.
    RoutedFiles(HostFiles &outside, MemoryFiles &memory, const std::vector<std::string> &trees);

    // Whether a path lies in one of the memory trees.
    [[nodiscard]] bool inMemory(const std::string &path) const;

    FileResult open(const std::string &path, unsigned flags, uint32_t mode) override;
    FileResult close(int handle) override;
    FileResult read(int handle, void *buf, size_t n) override;
    FileResult readAt(int handle, void *buf, size_t n, uint64_t at) override;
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
    FileResult makeTempFile(std::string *pathTemplate) override;
    FileResult makeTempFolder(std::string *pathTemplate) override;
    FileResult lock(int handle, long *holder) override;
    FileMapping map(int handle, size_t size) override;
    void unmap(FileMapping mapping) override;

  private:
    // The side of a path, and the path as that side is to be given it.
    struct Side {
        HostFiles &files;
        std::string path;
        bool memory;
    };
    [[nodiscard]] Side side(const std::string &path) const;
    [[nodiscard]] static bool isMemoryHandle(int handle) { return handle >= kFirstMemoryHandle; }
    HostFiles &of(int handle) { return isMemoryHandle(handle) ? memory_ : outside_; }
    static int local(int handle) {
        return isMemoryHandle(handle) ? handle - kFirstMemoryHandle : handle;
    }
    static FileResult asMemoryHandle(FileResult opened);

    HostFiles &outside_;
    MemoryFiles &memory_;
    std::vector<std::string> trees_; // lexically normal, absolute
    std::mutex mapMutex_;
    std::multiset<const uint8_t *> memoryMappings_;
};

} // namespace sim
