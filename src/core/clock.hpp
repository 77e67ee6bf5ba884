// The injectable clock: wall time, monotonic time and cancellable sleeps. Code with timers takes a
// Clock& so tests can run hours of schedule in milliseconds with ManualClock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/cancel.hpp"

namespace halvo {

class Clock {
  public:
    using SysTime = std::chrono::system_clock::time_point;
    using MonoTime = std::chrono::steady_clock::time_point;
    virtual ~Clock() = default;
    virtual SysTime now() const = 0;
    virtual MonoTime monotonic() const = 0;
    // Sleeps for `d` or until the token is cancelled; false when cancelled.
    virtual bool sleep_for(std::chrono::nanoseconds d, const CancellationToken& token) = 0;
};

// The real clock, process-wide.
Clock& system_clock();

// A clock that moves only when told to; sleepers wake when advance() passes their deadline.
class ManualClock : public Clock {
  public:
    explicit ManualClock(SysTime start = SysTime(std::chrono::seconds(1'700'000'000)));
    SysTime now() const override;
    MonoTime monotonic() const override;
    bool sleep_for(std::chrono::nanoseconds d, const CancellationToken& token) override;
    void advance(std::chrono::nanoseconds d);
    // Number of threads currently blocked in sleep_for (lets a test wait until a loop sleeps).
    int sleepers() const;
    // Blocks until at least n threads sleep, or the real-time limit passes.
    bool wait_for_sleepers(int n, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
    // Blocks until sleep_for has been entered n times in all (a loop's n-th wait has begun), or
    // the real-time limit passes.
    bool wait_for_sleeps_started(std::uint64_t n,
                                 std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

  private:
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::chrono::nanoseconds offset_{0};
    SysTime start_sys_;
    MonoTime start_mono_;
    int sleepers_ = 0;
    std::uint64_t sleeps_started_ = 0;
};

}  // namespace halvo
