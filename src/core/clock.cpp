// The system clock and the manual clock of tests.
#include "core/clock.hpp"

namespace halvo {
namespace {

class SystemClock : public Clock {
  public:
    SysTime now() const override { return std::chrono::system_clock::now(); }
    MonoTime monotonic() const override { return std::chrono::steady_clock::now(); }
    bool sleep_for(std::chrono::nanoseconds d, const CancellationToken& token) override {
        return !token.wait_for(d);
    }
};

}  // namespace

Clock& system_clock() {
    static SystemClock clock;
    return clock;
}

ManualClock::ManualClock(SysTime start)
    : start_sys_(start), start_mono_(std::chrono::steady_clock::now()) {}

Clock::SysTime ManualClock::now() const {
    std::lock_guard lk(mu_);
    return start_sys_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(offset_);
}

Clock::MonoTime ManualClock::monotonic() const {
    std::lock_guard lk(mu_);
    return start_mono_ + offset_;
}

bool ManualClock::sleep_for(std::chrono::nanoseconds d, const CancellationToken& token) {
    std::unique_lock lk(mu_);
    auto deadline = offset_ + d;
    ++sleepers_;
    ++sleeps_started_;
    cv_.notify_all();
    // Wake on advance() and, through a short real-time poll, on cancellation.
    while (offset_ < deadline && !token.is_cancelled())
        cv_.wait_for(lk, std::chrono::milliseconds(5));
    --sleepers_;
    return !token.is_cancelled();
}

void ManualClock::advance(std::chrono::nanoseconds d) {
    {
        std::lock_guard lk(mu_);
        offset_ += d;
    }
    cv_.notify_all();
}

int ManualClock::sleepers() const {
    std::lock_guard lk(mu_);
    return sleepers_;
}

bool ManualClock::wait_for_sleeps_started(std::uint64_t n, std::chrono::milliseconds limit) const {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, limit, [&] { return sleeps_started_ >= n; });
}

bool ManualClock::wait_for_sleepers(int n, std::chrono::milliseconds limit) const {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, limit, [&] { return sleepers_ >= n; });
}

}  // namespace halvo
