// The host of a WebAssembly build (node for the tests, a browser worker for the page): no
// processes, so card images cannot be opened (cards are folders there), sockets only for the
// cable between two tabs (host/web/queue_sockets.h), and no
// code addresses (functions live in a table, not in memory). Files are those of the in-memory
// file system, through the same POSIX calls as natively. It stands where
// host/native/native_host.cpp stands in a native build, as the build's own host.
#include <unistd.h>

#include <cerrno>

#include "core/host.h"
#include "host/posix/posix_files.h"
#include "host/posix/thread_stack.h"
#include "host/web/queue_sockets.h"

namespace sim {

namespace {

class WebFiles final : public PosixFiles {
  public:
    // One page runs one device in its own memory: no other process can share a state
    // folder, so the lock always succeeds without locking anything.
    FileResult lock(int, long *) override { return {0, 0}; }
};

class WebHost final : public Host {
  public:
    ProcessResult runProcess(const std::vector<std::string> &argv, const std::vector<std::string> &,
                             const std::vector<std::string> &) override {
        ProcessResult r;
        r.output = (argv.empty() ? std::string("a program") : argv[0]) +
                   ": a web page runs no host programs (cards are folders there)";
        return r;
    }

    long startProcess(const std::vector<std::string> &, const std::string &, int *error) override {
        *error = ENOSYS;
        return -1;
    }
    long waitProcess(int *) override { return -1; }

    HostFiles &files() override { return files_; }
    HostSockets &sockets() override { return PageSockets(); }
    int standardInput() override { return STDIN_FILENO; }
    // Node's file streams cannot be polled: reads wait instead (the scenario tests give the
    // console a file or a pipe; the web page feeds its console otherwise).
    bool inputWaiting(int) override { return true; }
    bool isTerminal(int handle) override { return ::isatty(handle) != 0; }
    long processId() override { return 1; }
    bool processGone(long) override { return false; } // only this page's own process
    std::string tempFolder() override { return "/tmp"; }

    void codeRange(uintptr_t *lo, uintptr_t *hi) override { *lo = *hi = 0; }

    bool threadStack(uintptr_t *lo, uintptr_t *hi) override { return CallingThreadStack(lo, hi); }

  private:
    WebFiles files_;
};

} // namespace

// Sockets only for the cable to a device in another tab, once the page joins one.
QueueSockets &PageSockets() {
    static QueueSockets sockets(
        "a web page has no sockets: the cable to another unit and the PC link need "
        "the native dgsim");
    return sockets;
}

Host &NativeHost() {
    static WebHost web;
    return web;
}

} // namespace sim
