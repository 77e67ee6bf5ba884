// CancellationToken: a shared flag with wake-ups, handed to every long-running loop and call.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace halvo {

class CancellationToken {
public:
    CancellationToken();
    void cancel() const;
    bool is_cancelled() const;
    // Waits up to `d`; true when the token was cancelled (now or during the wait).
    bool wait_for(std::chrono::nanoseconds d) const;
    void wait() const;
    // A token cancelled with this one (but cancellable on its own too).
    CancellationToken child() const;
    // Runs fn once when cancelled (at once when already cancelled).
    void on_cancel(std::function<void()> fn) const;

private:
    struct State {
        std::mutex mu;
        std::condition_variable cv;
        std::atomic<bool> cancelled{false};
        std::vector<std::function<void()>> callbacks;
    };
    std::shared_ptr<State> s_;
};

// The process-wide token, cancelled when the application winds down.
const CancellationToken& process_token();

}  // namespace halvo
