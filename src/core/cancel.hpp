// CancellationToken: a shared flag with wake-ups, handed to every long-running loop and call, and
// the registrations through which waits and children learn of a cancellation.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace halvo {

class CancellationToken {
    struct State;

  public:
    // Keeps a callback registered with a token; destroying it removes the callback, and waits
    // for it to finish when another thread is running it at that moment (so whatever it touches
    // may be destroyed right after).
    class [[nodiscard]] Registration {
      public:
        Registration() = default;
        Registration(Registration&& o) noexcept;
        Registration& operator=(Registration&& o) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration();
        void reset();

      private:
        friend class CancellationToken;
        Registration(std::weak_ptr<State> s, std::uint64_t id) : s_(std::move(s)), id_(id) {}
        std::weak_ptr<State> s_;
        std::uint64_t id_ = 0;
    };

    CancellationToken();
    // Runs every registered callback, even when one throws (that one is logged).
    void cancel() const;
    bool is_cancelled() const;
    // Waits up to `d`; true when the token was cancelled (now or during the wait).
    bool wait_for(std::chrono::nanoseconds d) const;
    void wait() const;
    // A token cancelled with this one (but cancellable on its own too). Its registration with this
    // token ends when the last copy of the child is gone.
    CancellationToken child() const;
    // Runs fn once when cancelled (at once, on this thread, when already cancelled) unless the
    // registration was destroyed first.
    Registration on_cancel(std::function<void()> fn) const;
    // Callbacks waiting for a cancellation (diagnostics and tests).
    std::size_t registrations() const;

  private:
    explicit CancellationToken(std::shared_ptr<State> s) : s_(std::move(s)) {}
    struct State {
        std::mutex mu;
        std::condition_variable cv;
        std::condition_variable callback_done;
        std::atomic<bool> cancelled{false};
        std::map<std::uint64_t, std::function<void()>> callbacks;
        std::uint64_t next_id = 1;
        // The callback cancel() is running now (0: none) and the thread running it.
        std::uint64_t running = 0;
        std::thread::id runner;
        // A child's link to its parent, dropped when the child's last copy goes.
        Registration parent_link;
        void deregister(std::uint64_t id);
    };
    std::shared_ptr<State> s_;
};

// The process-wide token, cancelled when the application winds down.
const CancellationToken& process_token();

}  // namespace halvo
