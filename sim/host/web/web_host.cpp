// The host of a WebAssembly build (node for the tests, a browser worker for the page): no
// processes, so card images cannot be opened (cards are folders there), and no code
// addresses (functions live in a table, not in memory). It stands where host/native_host.cpp
// stands in a native build, as the build's own host.
#include <pthread.h>

#include "core/host.h"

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

    bool threadStack(uintptr_t *lo, uintptr_t *hi) override {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) != 0) return false;
        void *addr = nullptr;
        size_t size = 0;
        int rc = pthread_attr_getstack(&attr, &addr, &size);
        pthread_attr_destroy(&attr);
        if (rc != 0) return false;
        *lo = reinterpret_cast<uintptr_t>(addr);
        *hi = *lo + size;
        return true;
    }
};

} // namespace

Host &NativeHost() {
    static WebHost web;
    return web;
}

} // namespace sim
