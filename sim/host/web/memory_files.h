// The host's files as a small tree of folders and files in this process's memory, usable
// from any thread (one lock). A web page's program thread reaches them without a message to
// the page's main thread, which owns the browser's file system. The calls answer as the
// POSIX calls do (the same errnos); there are no links, FIFOs or devices, the lock always
// succeeds (one page, one device) and a mapping keeps the bytes it was given: a write after
// it goes to a copy.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/host_files.h"

namespace sim {

// One file or folder of a tree, its path relative to the tree's top.
struct MemoryEntry {
    std::string path;
    bool folder = false;
    std::vector<uint8_t> bytes; // a file's
};

class MemoryFiles final : public HostFiles {
  public:
    MemoryFiles();
    ~MemoryFiles() override;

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
    FileResult makeFolder(const std::string &path, uint32_t mode = 0755) override;
    FileResult removeFolder(const std::string &path) override;
    FileResult setTimes(const std::string &path, int64_t ns) override;
    FileResult list(const std::string &folder, std::vector<FolderEntry> *out) override;
    FileResult makeTempFile(std::string *pathTemplate) override;
    FileResult makeTempFolder(std::string *pathTemplate) override;
    FileResult lock(int handle, long *holder) override;
    FileMapping map(int handle, size_t size) override;
    void unmap(FileMapping mapping) override;

    // Every folder and file under folder (folders before what they hold), and the reverse:
    // entries written under folder, their folders made, files replaced.
    FileResult contents(const std::string &folder, std::vector<MemoryEntry> *out);
    FileResult put(const std::string &folder, const std::vector<MemoryEntry> &entries);

    struct Node;
    struct Open;

  private:
    using Bytes = std::vector<uint8_t>;
    struct Found;

    FileResult makeTemp(std::string *pathTemplate, bool folder);
    Found find(const std::string &path) const;
    std::shared_ptr<Node> make(const Found &at, bool folder, uint32_t mode);
    Open *handle(int h);
    static FileResult readFrom(const Open &o, void *buf, size_t n, uint64_t at);
    Bytes &writable(Node &file);
    int64_t now();

    mutable std::mutex mutex_;
    std::shared_ptr<Node> root_;
    std::map<int, std::unique_ptr<Open>> open_;
    std::multimap<const uint8_t *, std::shared_ptr<const Bytes>> mapped_; // one per map()
    int nextHandle_ = 3;
    uint64_t nextInode_ = 1;
    uint64_t nextName_ = 0;
    int64_t lastTime_ = 0;
};

} // namespace sim
