// The message channel from a workspace's file-system watch to its coalescing task: unbounded,
// closed by the sending side when the watch ends and by the receiving side when the task dies, with
// a wake-up token so the task can sleep on an injected clock until a message or a deadline.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/cancel.hpp"

namespace halvo::watcher {

// `WatchMessage`: a changed path (root-relative, NFC, `gone` when it no longer exists) or a report
// that notices were lost.
struct WatchMessage {
    enum class Kind { Changed, EventsLost };
    Kind kind = Kind::Changed;
    std::string rel_path;
    bool gone = false;
    // EventsLost: "error delivery", "rescan advisory" or "coalescer restarted".
    std::string reason;

    static WatchMessage changed(std::string rel, bool gone) {
        return {Kind::Changed, std::move(rel), gone, {}};
    }
    static WatchMessage lost(std::string reason) {
        return {Kind::EventsLost, {}, false, std::move(reason)};
    }
    bool operator==(const WatchMessage&) const = default;
};

class WatchChannel {
  public:
    // False when the receiving task is gone (the message is dropped).
    bool send(WatchMessage m) {
        std::lock_guard lk(mu_);
        if (receiver_gone_ || sender_closed_) return false;
        q_.push_back(std::move(m));
        if (waiter_) waiter_->cancel();
        return true;
    }
    // Every sending end is gone: the task applies what it holds and ends.
    void close_sender() {
        std::lock_guard lk(mu_);
        sender_closed_ = true;
        if (waiter_) waiter_->cancel();
    }
    // The receiving task is gone: later sends fail, so the sender restarts it.
    void close_receiver() {
        std::lock_guard lk(mu_);
        receiver_gone_ = true;
        q_.clear();
    }
    std::optional<WatchMessage> try_recv() {
        std::lock_guard lk(mu_);
        if (q_.empty()) return std::nullopt;
        auto m = std::move(q_.front());
        q_.pop_front();
        return m;
    }
    // Closed by the sender and drained.
    bool finished() const {
        std::lock_guard lk(mu_);
        return sender_closed_ && q_.empty();
    }
    bool empty() const {
        std::lock_guard lk(mu_);
        return q_.empty();
    }
    bool receiver_gone() const {
        std::lock_guard lk(mu_);
        return receiver_gone_;
    }
    // A token cancelled by the next send or close; already cancelled when a message waits or the
    // channel is closed.
    CancellationToken arm() {
        std::lock_guard lk(mu_);
        waiter_ = CancellationToken();
        if (!q_.empty() || sender_closed_) waiter_->cancel();
        return *waiter_;
    }

    // Called by the receiving task when it starts: the thread it runs on.
    void mark_receiving() {
        std::lock_guard lk(mu_);
        receiver_thread_ = std::this_thread::get_id();
    }
    // Whether the caller is the receiving task (which must never wait for itself to end: it may
    // drop the last handle of the application, and with it the watch, from inside a batch).
    bool on_receiving_thread() const {
        std::lock_guard lk(mu_);
        return receiver_thread_ == std::this_thread::get_id();
    }
    // The receiving task has ended (normally or not).
    void mark_done() {
        std::lock_guard lk(mu_);
        done_ = true;
        done_cv_.notify_all();
    }
    void wait_done() {
        std::unique_lock lk(mu_);
        done_cv_.wait(lk, [&] { return done_; });
    }

  private:
    mutable std::mutex mu_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::deque<WatchMessage> q_;
    std::optional<CancellationToken> waiter_;
    bool sender_closed_ = false;
    bool receiver_gone_ = false;
    std::thread::id receiver_thread_;
};

}  // namespace halvo::watcher
