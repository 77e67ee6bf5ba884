// Channels between tasks: Channel<T> (unbounded or bounded, multi-producer, closable), OneShot<T>
// and Notify.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include "core/cancel.hpp"

namespace halvo::rt {

template <class T>
class Channel {
  public:
    // capacity 0 means unbounded; otherwise send() blocks while the queue is full.
    explicit Channel(std::size_t capacity = 0) : cap_(capacity) {}

    // False when the channel is closed (the value is dropped).
    bool send(T v) {
        std::unique_lock lk(mu_);
        if (cap_) not_full_.wait(lk, [&] { return closed_ || q_.size() < cap_; });
        if (closed_) return false;
        q_.push_back(std::move(v));
        not_empty_.notify_one();
        return true;
    }
    // False when full or closed.
    bool try_send(T v) {
        std::lock_guard lk(mu_);
        if (closed_ || (cap_ && q_.size() >= cap_)) return false;
        q_.push_back(std::move(v));
        not_empty_.notify_one();
        return true;
    }
    // As send(), giving up (false, the value dropped) when the token is cancelled first.
    bool send(T v, const CancellationToken& token) {
        auto wake = token.on_cancel([this] { wake_all(); });
        std::unique_lock lk(mu_);
        if (cap_)
            not_full_.wait(lk, [&] { return closed_ || q_.size() < cap_ || token.is_cancelled(); });
        if (closed_ || (cap_ && q_.size() >= cap_)) return false;
        q_.push_back(std::move(v));
        not_empty_.notify_one();
        return true;
    }
    // Blocks until a value arrives; nothing once closed and drained.
    std::optional<T> recv() {
        std::unique_lock lk(mu_);
        not_empty_.wait(lk, [&] { return closed_ || !q_.empty(); });
        return pop_locked();
    }
    // As recv(), returning nothing as soon as the token is cancelled.
    std::optional<T> recv(const CancellationToken& token) {
        auto wake = token.on_cancel([this] { wake_all(); });
        std::unique_lock lk(mu_);
        not_empty_.wait(lk, [&] { return closed_ || !q_.empty() || token.is_cancelled(); });
        if (token.is_cancelled()) return std::nullopt;
        return pop_locked();
    }
    std::optional<T> recv_for(std::chrono::nanoseconds d) {
        std::unique_lock lk(mu_);
        not_empty_.wait_for(lk, d, [&] { return closed_ || !q_.empty(); });
        return pop_locked();
    }
    std::optional<T> try_recv() {
        std::lock_guard lk(mu_);
        return pop_locked();
    }
    void close() {
        std::lock_guard lk(mu_);
        closed_ = true;
        not_empty_.notify_all();
        not_full_.notify_all();
    }
    bool closed() const {
        std::lock_guard lk(mu_);
        return closed_;
    }
    std::size_t size() const {
        std::lock_guard lk(mu_);
        return q_.size();
    }

  private:
    void wake_all() {
        std::lock_guard lk(mu_);
        not_empty_.notify_all();
        not_full_.notify_all();
    }
    std::optional<T> pop_locked() {
        if (q_.empty()) return std::nullopt;
        T v = std::move(q_.front());
        q_.pop_front();
        not_full_.notify_one();
        return v;
    }
    mutable std::mutex mu_;
    std::condition_variable not_empty_, not_full_;
    std::deque<T> q_;
    std::size_t cap_;
    bool closed_ = false;
};

template <class T>
class OneShot {
  public:
    // False when a value was already set.
    bool set(T v) {
        std::lock_guard lk(mu_);
        if (v_) return false;
        v_ = std::move(v);
        cv_.notify_all();
        return true;
    }
    T wait() {
        std::unique_lock lk(mu_);
        cv_.wait(lk, [&] { return v_.has_value(); });
        return *v_;
    }
    std::optional<T> wait_for(std::chrono::nanoseconds d) {
        std::unique_lock lk(mu_);
        if (!cv_.wait_for(lk, d, [&] { return v_.has_value(); })) return std::nullopt;
        return *v_;
    }
    // The value, or nothing when the token is cancelled before it is set.
    std::optional<T> wait(const CancellationToken& token) {
        auto wake = token.on_cancel([this] {
            std::lock_guard lk(mu_);
            cv_.notify_all();
        });
        std::unique_lock lk(mu_);
        cv_.wait(lk, [&] { return v_.has_value() || token.is_cancelled(); });
        if (!v_) return std::nullopt;
        return *v_;
    }
    bool is_set() const {
        std::lock_guard lk(mu_);
        return v_.has_value();
    }

  private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::optional<T> v_;
};

// A wake-up with a stored permit, so a notify before the wait is not lost.
class Notify {
  public:
    void notify_one() {
        std::lock_guard lk(mu_);
        permit_ = true;
        cv_.notify_one();
    }
    void wait() {
        std::unique_lock lk(mu_);
        cv_.wait(lk, [&] { return permit_; });
        permit_ = false;
    }
    bool wait_for(std::chrono::nanoseconds d) {
        std::unique_lock lk(mu_);
        if (!cv_.wait_for(lk, d, [&] { return permit_; })) return false;
        permit_ = false;
        return true;
    }

  private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool permit_ = false;
};

}  // namespace halvo::rt
