// Locks with guarantees std::mutex lacks: a first-come ticket lock (waiters served in order)
// and a map of per-key locks (one lock per Space repository, say).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <set>

#include <memory>
#include <mutex>
#include "core/cancel.hpp"

namespace halvo {

class TicketLock {
  public:
    void lock() {
        std::unique_lock lk(mu_);
        auto ticket = next_++;
        cv_.wait(lk, [&] { return serving_ == ticket; });
    }
    // As lock(), giving up when the token is cancelled first: false, and the ticket taken is
    // skipped so the waiters behind it are not held up.
    bool lock(const CancellationToken& token) {
        auto wake = token.on_cancel([this] {
            std::lock_guard lk(mu_);
            cv_.notify_all();
        });
        std::unique_lock lk(mu_);
        auto ticket = next_++;
        cv_.wait(lk, [&] { return serving_ == ticket || token.is_cancelled(); });
        if (serving_ == ticket) return true;
        abandoned_.insert(ticket);
        return false;
    }
    bool try_lock() {
        std::lock_guard lk(mu_);
        if (serving_ != next_) return false;
        ++next_;
        return true;
    }
    void unlock() {
        std::lock_guard lk(mu_);
        ++serving_;
        while (abandoned_.erase(serving_)) ++serving_;
        cv_.notify_all();
    }
    // Holders plus waiters (diagnostics and tests).
    std::uint64_t queued() {
        std::lock_guard lk(mu_);
        return next_ - serving_ - abandoned_.size();
    }

  private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::uint64_t next_ = 0, serving_ = 0;
    // Tickets whose waiters gave up; unlock() passes over them.
    std::set<std::uint64_t> abandoned_;
};

template <class Key, class Lock = std::mutex>
class KeyedLocks {
  public:
    std::shared_ptr<Lock> get(const Key& k) {
        std::lock_guard lk(mu_);
        auto& slot = locks_[k];
        if (!slot) slot = std::make_shared<Lock>();
        return slot;
    }

  private:
    std::mutex mu_;
    std::map<Key, std::shared_ptr<Lock>> locks_;
};

}  // namespace halvo
