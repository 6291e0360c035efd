/*
 * Keeps the chosen host in an atomic pointer that each lookup loads once.
 */
#include "core/host.h"

#include <atomic>

namespace sim {

namespace {
std::atomic<Host *> g_host{nullptr};
} // namespace

Host &CurrentHost() {
    Host *h = g_host.load();
    return h ? *h : NativeHost();
}

void SetHost(Host *host) {
    g_host = host;
}

} // namespace sim
