// The program runs on its own thread in lockstep with the simulator: exactly one of the two
// runs at a time. The program hands control back from inside a platform call (at an input
// wait, a deadline, power-off); the controller (script runner, test, window) hands it back
// with what it waits for next. A halt is raised inside the platform call the program is in.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace sim {

// Thrown inside a platform call to unwind the program when the controller stops it.
struct Halt {};

enum class Stop {
    Idle,       // the program waits for input and the queue is empty
    Deadline,   // virtual time reached the deadline
    Condition,  // the wake condition held at an input wait
    Seen,       // the wake condition held during a pause (Delay, OSSleep): not an input wait
    Taken,      // the program has taken the input given to it (the queue ran empty)
    PoweredOff, // the device switched itself off (SysPowerOff)
    Preempted,  // the controller asked for control back (wall-time slice)
    Finished,   // the program's entry returned
    Hung,       // no platform call for the hang limit; the program thread is still running
};

const char *StopName(Stop s);

// What the controller waits for when it resumes the program.
struct Wake {
    bool atIdle = true;               // return at the next input wait with an empty queue
    uint64_t deadlineUs = UINT64_MAX; // return at the first call at or past this uptime
    std::function<bool()> condition;  // checked at input waits and whenever time passes
    // When set, the condition is looked at while time passes only after this count moved
    // (the screen's text changes): busy polls then cost no look at the screen.
    std::function<uint64_t()> changes;
    mutable uint64_t lookedAt = UINT64_MAX; // the count at the last look
    bool untilInputTaken = false;           // return at the first call after the queue ran empty
};

class Lockstep {
  public:
    Lockstep() = default;
    Lockstep(const Lockstep &) = delete;
    Lockstep &operator=(const Lockstep &) = delete;
    ~Lockstep();

    // Controller side.
    void start(std::function<void()> body); // the thread waits for the first resume
    Stop resume(const Wake &wake, std::chrono::milliseconds hangLimit,
                std::chrono::milliseconds slice = std::chrono::milliseconds::max());
    void halt(); // unwinds the program (if still running) and joins its thread
    [[nodiscard]] bool running() const { return started_ && !finished_; }

    // Program side (called from platform calls on the program thread).
    void yield(Stop why); // throws Halt when the controller halts instead of resuming
    // Only the program thread counts, so the count needs no locked add.
    void noteCall(const char *name) {
        lastCall_.store(name, std::memory_order_relaxed);
        calls_.store(calls_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    [[nodiscard]] bool onProgramThread() const { return programOfThisThread_ == this; }
    [[nodiscard]] bool preemptRequested() const { return preempt_.load(std::memory_order_relaxed); }
    [[nodiscard]] const Wake &wake() const { return wake_; }
    [[nodiscard]] const char *lastCall() const { return lastCall_.load(); }

  private:
    enum class Turn { Controller, Program };
    std::mutex mu_;
    std::condition_variable cv_;
    // Written under mu_; read without it by a controller that spins instead of sleeping.
    std::atomic<Turn> turn_{Turn::Controller};
    Stop stop_ = Stop::Idle;
    bool halting_ = false;
    bool started_ = false;
    bool finished_ = false;
    bool hung_ = false;
    Wake wake_;
    std::thread thread_;
    std::thread::id programId_;
    std::atomic<bool> preempt_{false};
    std::atomic<uint64_t> calls_{0};
    std::atomic<const char *> lastCall_{"(none)"};
    // The lockstep whose program runs on the calling thread: a thread-local read is cheaper
    // than asking the thread library for the thread's id at every platform call.
    static inline thread_local const Lockstep *programOfThisThread_ = nullptr;

    void waitForTurn(std::unique_lock<std::mutex> &lock); // program side
};

} // namespace sim
