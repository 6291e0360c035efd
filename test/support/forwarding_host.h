// A host for tests that changes one or two services and leaves the rest to the native host:
// a test double overrides only what it fakes.
#pragma once

#include "core/host.h"

namespace dgtest {

// Each override asks sim::NativeHost() for the service at the time of the call, and the class
// keeps no state of its own. The native host never calls back into this object, so faking one
// service does not change another: a subclass that replaces startProcess still gets the real
// runProcess, and must override both to catch every launch.
class ForwardingHost : public sim::Host {
  public:
    sim::ProcessResult runProcess(const std::vector<std::string> &argv,
                                  const std::vector<std::string> &set,
                                  const std::vector<std::string> &unset) override {
        return sim::NativeHost().runProcess(argv, set, unset);
    }
    long startProcess(const std::vector<std::string> &argv, const std::string &log,
                      int *error) override {
        return sim::NativeHost().startProcess(argv, log, error);
    }
    long waitProcess(int *status) override { return sim::NativeHost().waitProcess(status); }
    // Hands out the native host's own object by reference. To fake a single file operation, a
    // subclass returns its own HostFiles here, which must outlive the callers' use of it.
    sim::HostFiles &files() override { return sim::NativeHost().files(); }
    sim::HostSockets &sockets() override { return sim::NativeHost().sockets(); }
    int standardInput() override { return sim::NativeHost().standardInput(); }
    bool inputWaiting(int h) override { return sim::NativeHost().inputWaiting(h); }
    bool isTerminal(int h) override { return sim::NativeHost().isTerminal(h); }
    long processId() override { return sim::NativeHost().processId(); }
    bool processGone(long pid) override { return sim::NativeHost().processGone(pid); }
    std::string tempFolder() override { return sim::NativeHost().tempFolder(); }
    void codeRange(uintptr_t *lo, uintptr_t *hi) override { sim::NativeHost().codeRange(lo, hi); }
    bool threadStack(uintptr_t *lo, uintptr_t *hi) override {
        return sim::NativeHost().threadStack(lo, hi);
    }
};

} // namespace dgtest
