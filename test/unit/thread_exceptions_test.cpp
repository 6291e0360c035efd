// Stops on several threads at once: each device's program thread unwinds with its own
// exception (a reset, a halt) while others do the same, and each is caught by the handler
// of its type on its own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/lockstep.h"
#include "models/system_reset.h"

namespace {

[[noreturn]] void Stop(int n) {
    switch (n % 3) {
    case 0:
        throw sim::DeviceReset{};
    case 1:
        throw sim::Halt{};
    default:
        throw std::runtime_error(std::to_string(n));
    }
}

// Which handler took the exception of stop n: 0 reset, 1 halt, 2 a library error with n.
int Caught(int n) {
    try {
        Stop(n);
    } catch (const sim::DeviceReset &) {
        return 0;
    } catch (const sim::Halt &) {
        return 1;
    } catch (const std::runtime_error &e) {
        return e.what() == std::to_string(n) ? 2 : -1;
    }
}

TEST(ThreadExceptions, EachThreadCatchesItsOwnWhileOthersThrow) {
    constexpr int kThreads = 2, kStops = 30000; // two: the thread workers made at start
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < kStops; ++i)
                if (Caught(i + t) != (i + t) % 3) ++wrong;
        });
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
