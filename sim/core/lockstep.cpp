// Lockstep between the controller and the program thread.
#include "core/lockstep.h"

#include <cstdio>
#include <cstdlib>

#ifdef __EMSCRIPTEN__
#include <emscripten/threading.h>
#endif

namespace sim {

const char *StopName(Stop s) {
    switch (s) {
    case Stop::Idle:
        return "waiting for input";
    case Stop::Deadline:
        return "deadline";
    case Stop::Condition:
        return "condition";
    case Stop::Taken:
        return "input taken";
    case Stop::Seen:
        return "condition during a pause";
    case Stop::PoweredOff:
        return "powered off";
    case Stop::Preempted:
        return "preempted";
    case Stop::Finished:
        return "finished";
    case Stop::Hung:
        return "hung";
    }
    return "?";
}

namespace {

// Lets the program run a while, the lock released. In a browser the controller's thread also
// serves the program thread's file calls, and only while it is awake: in scripted runs it serves
// them at once, without sleeping (SpinsUnlocked; a file call waited for the next look, up to
// 20 ms, before); in live ones, paced to real time, it looks once a millisecond.
void AwaitProgram(std::condition_variable &cv, std::unique_lock<std::mutex> &lock,
                  std::chrono::milliseconds slice) {
#ifdef __EMSCRIPTEN__
    bool scripted = slice == std::chrono::milliseconds::max();
    cv.wait_for(lock, scripted ? std::chrono::microseconds(100) : std::chrono::microseconds(1000));
#else
    (void)slice;
    cv.wait_for(lock, std::chrono::milliseconds(20));
#endif
}

// A scripted controller in a browser spins on the turn alone, the lock released for the whole
// resume: holding it between looks (and while reading the clock, a call out to JavaScript
// there) made the program thread wait for the lock at every hand-over.
bool SpinsUnlocked(std::chrono::milliseconds slice) {
#ifdef __EMSCRIPTEN__
    return slice == std::chrono::milliseconds::max() && emscripten_is_main_runtime_thread();
#else
    (void)slice;
    return false;
#endif
}

// One round of looks at the turn, serving the program thread's queued calls between them; the
// caller looks at the clock (hang, slice) between rounds.
template <class Turn>
void Spin(const std::atomic<Turn> &turn, Turn until) {
#ifdef __EMSCRIPTEN__
    for (int i = 0; i < 4096 && turn.load(std::memory_order_acquire) != until; ++i)
        emscripten_main_thread_process_queued_calls();
#else
    (void)turn;
    (void)until;
#endif
}

} // namespace

Lockstep::~Lockstep() {
    if (hung_) {
        // A hung program thread cannot be unwound; leaving it would run its destructor on a
        // joinable thread. The process is ending with an error anyway.
        thread_.detach();
        return;
    }
    halt();
}

void Lockstep::start(std::function<void()> body) {
    started_ = true;
    thread_ = std::thread([this, body = std::move(body)] {
        {
            std::unique_lock lock(mu_);
            programId_ = std::this_thread::get_id();
            programOfThisThread_ = this;
            cv_.notify_all();
            cv_.wait(lock, [&] { return turn_ == Turn::Program; });
            if (halting_) {
                finished_ = true;
                turn_ = Turn::Controller;
                stop_ = Stop::Finished;
                cv_.notify_all();
                return;
            }
        }
        try {
            body();
        } catch (const Halt &) {
        }
        std::unique_lock lock(mu_);
        finished_ = true;
        stop_ = Stop::Finished;
        turn_ = Turn::Controller;
        cv_.notify_all();
    });
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return programId_ != std::thread::id{}; });
}

Stop Lockstep::resume(const Wake &wake, std::chrono::milliseconds hangLimit,
                      std::chrono::milliseconds slice) {
    std::unique_lock lock(mu_);
    if (finished_) return Stop::Finished;
    wake_ = wake;
    preempt_ = false;
    turn_ = Turn::Program;
    bool spins = SpinsUnlocked(slice);
    if (spins) lock.unlock(); // before the notice: the woken program takes the lock at once
    cv_.notify_all();

    using clock = std::chrono::steady_clock;
    auto sliceEnd =
        slice == std::chrono::milliseconds::max() ? clock::time_point::max() : clock::now() + slice;
    uint64_t seenCalls = calls_.load();
    auto lastProgress = clock::now();
    while (turn_ != Turn::Controller) {
        if (spins)
            Spin(turn_, Turn::Controller);
        else
            AwaitProgram(cv_, lock, slice);
        if (turn_ == Turn::Controller) break;
        auto now = clock::now();
        if (now >= sliceEnd) preempt_ = true;
        uint64_t c = calls_.load();
        if (c != seenCalls) {
            seenCalls = c;
            lastProgress = now;
        } else if (now - lastProgress >= hangLimit) {
            hung_ = true;
            return Stop::Hung;
        }
    }
    if (spins) lock.lock();
    return stop_;
}

void Lockstep::waitForTurn(std::unique_lock<std::mutex> &lock) {
    cv_.wait(lock, [&] { return turn_ == Turn::Program; });
}

void Lockstep::yield(Stop why) {
    std::unique_lock lock(mu_);
    stop_ = why;
    turn_ = Turn::Controller;
    cv_.notify_all();
    waitForTurn(lock);
    if (halting_) throw Halt{};
}

void Lockstep::halt() {
    if (!started_ || hung_) return;
    {
        std::unique_lock lock(mu_);
        if (!finished_) {
            halting_ = true;
            turn_ = Turn::Program;
            cv_.notify_all();
            cv_.wait(lock, [&] { return finished_; });
        }
    }
    if (thread_.joinable()) thread_.join();
}

} // namespace sim
