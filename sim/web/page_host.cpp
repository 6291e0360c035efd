// The web host with its files routed: the temporary and the live state folders in memory, the
// rest as before.
#include "web/page_host.h"

#include <cstring>

#include "core/host.h"
#include "host/web/memory_files.h"
#include "host/web/routed_files.h"
#include "host/web/tree_mirror.h"

namespace sim::web {

namespace {

// Wraps the host it is given and changes two things: file access, which a router splits between
// the base files and files held in memory, and the name of the temporary folder. Every other call
// goes straight to the base host. The copy functions work through whichever host is current, so
// UsePageHost must run before them for the live state folder to lie in memory.
class PageHost final : public Host {
  public:
    explicit PageHost(Host &base)
        : base_(base), files_(base.files(), memory_, {kMemoryTemp, kLiveState}) {}

    ProcessResult runProcess(const std::vector<std::string> &argv,
                             const std::vector<std::string> &set,
                             const std::vector<std::string> &unset) override {
        return base_.runProcess(argv, set, unset);
    }
    long startProcess(const std::vector<std::string> &argv, const std::string &log,
                      int *error) override {
        return base_.startProcess(argv, log, error);
    }
    long waitProcess(int *status) override { return base_.waitProcess(status); }
    HostFiles &files() override { return files_; }
    HostSockets &sockets() override { return base_.sockets(); }
    int standardInput() override { return base_.standardInput(); }
    bool inputWaiting(int handle) override { return base_.inputWaiting(handle); }
    bool isTerminal(int handle) override { return base_.isTerminal(handle); }
    long processId() override { return base_.processId(); }
    bool processGone(long pid) override { return base_.processGone(pid); }
    std::string tempFolder() override { return kMemoryTemp; } // asks the file system nothing
    void codeRange(uintptr_t *lo, uintptr_t *hi) override { base_.codeRange(lo, hi); }
    bool threadStack(uintptr_t *lo, uintptr_t *hi) override { return base_.threadStack(lo, hi); }

  private:
    Host &base_;
    MemoryFiles memory_;
    // Built from memory_ and the base host's files, so it must stay declared after both: members
    // are initialised in declaration order.
    RoutedFiles files_;
};

// An error names both folders and the system's text, as in "/live-state to /kept: No space left on
// device".
std::string Mirrored(const std::string &from, const std::string &to) {
    HostFiles &files = CurrentHost().files(); // routes each folder to its side
    FileResult r = MirrorTree(files, from, files, to);
    return r.ok() ? "" : from + " to " + to + ": " + std::strerror(r.error);
}

} // namespace

void UsePageHost() {
    // Static because SetHost gets a pointer: the host has to outlive this call.
    static PageHost host(NativeHost());
    SetHost(&host);
}

std::string TakeKeptState(const std::string &kept) {
    return Mirrored(kept, kLiveState);
}

std::string KeepState(const std::string &kept) {
    // Copies what the live folder holds now, so dg_save has the device save into it first.
    return Mirrored(kLiveState, kept);
}

} // namespace sim::web
