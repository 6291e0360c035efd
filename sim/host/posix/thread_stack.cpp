/*
 * Asks the pthread library for the calling thread's stack and returns it as addresses from lo up
 * to, but not including, hi; on failure neither is written.
 */
#include "host/posix/thread_stack.h"

#include <pthread.h>

#include <cstddef>

namespace sim {

bool CallingThreadStack(uintptr_t *lo, uintptr_t *hi) {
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

} // namespace sim
