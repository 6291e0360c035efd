// The host of a WebAssembly build (node for the tests, a browser worker for the page): no
// processes, so card images cannot be opened (cards are folders there), and no code
// addresses (functions live in a table, not in memory). It stands where host/native_host.cpp
// stands in a native build, as the build's own host.
#include "core/host.h"
#include "host/thread_stack.h"

namespace sim {

namespace {

class WebHost final : public Host {
  public:
    ProcessResult runProcess(const std::vector<std::string> &argv, const std::vector<std::string> &,
                             const std::vector<std::string> &) override {
        ProcessResult r;
        r.output = (argv.empty() ? std::string("a program") : argv[0]) +
                   ": a web page runs no host programs (cards are folders there)";
        return r;
    }

    void codeRange(uintptr_t *lo, uintptr_t *hi) override { *lo = *hi = 0; }

    bool threadStack(uintptr_t *lo, uintptr_t *hi) override { return CallingThreadStack(lo, hi); }
};

} // namespace

Host &NativeHost() {
    static WebHost web;
    return web;
}

} // namespace sim
