// The process-wide expiry state of the session: the refresh token last refused as dead, the
// expired flag, the restored notifier, and the two events that tell the front end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "session/session.hpp"

namespace halvo::auth {

// True when the session's refresh token is the one recorded dead.
bool refresh_token_is_dead(const session::Session& s);
void record_dead_refresh_token(const std::string& refresh_token);

// Announces "session://expired" once per expiry (sets the flag even before the app handle exists).
void session_expired_event();
// Clears the dead token and the flag, emits "session://restored" when an expiry had been
// announced, and wakes every waiter of the restored notifier.
void session_restored_event();

bool session_expired_flag();

// Wakes all current waiters at each restoration; a waiter that starts later waits for the next one.
class RestoredNotify {
  public:
    std::uint64_t generation() const;
    // True when a restoration happened after `seen` (a generation() taken earlier) within `limit`.
    bool wait_for(std::uint64_t seen, std::chrono::milliseconds limit) const;
    void notify_waiters();

  private:
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::uint64_t generation_ = 0;
};
RestoredNotify& session_restored_notify();

// Forgets the dead refresh token (tests; the flag is reset with the rest of the live state).
void reset_expiry_state();

}  // namespace halvo::auth
