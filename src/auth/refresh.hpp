// The session refresh: one refresh at a time in the process (a first-come lock), each holder
// re-reading the store first so concurrent callers share one exchange; dead refresh tokens, the
// adoption of a session another writer stored, and the expiry events.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/locks.hpp"
#include "session/session.hpp"
#include "session/store.hpp"

namespace halvo::auth {

// True when the access token needs a refresh: its "exp" claim is unreadable, or now is at or past
// exp minus 30 seconds.
bool token_is_stale(std::string_view access_token);
bool token_is_stale_at(std::string_view access_token, std::chrono::system_clock::time_point now);

// The process-wide refresh lock; waiters are admitted in arrival order.
TicketLock& refresh_lock();

// A session whose access token is fresh, refreshing it when needed. `refused_token`, when given,
// is an access token the cloud has just answered 401 to: it counts as stale whatever its expiry
// claim says. Throws the store's error, "no session to refresh", "session expired; sign in again",
// or the refresh's error.
session::Session refresh_session(const std::string& client_id, session::SessionStore& store,
                                 const std::optional<std::string>& refused_token = std::nullopt);

// The refresh step itself; the caller holds refresh_lock(). Throws RefreshError.
session::Session adopt_stored_session(const std::string& client_id, session::SessionStore& store);

struct RefreshOutcome {
    enum class Kind { fresh, over, throttled, stands };
    Kind kind;
    std::chrono::seconds wait{0};  // Throttled
};
// What a task whose access token the cloud refused does next. Never fails.
RefreshOutcome classify_refresh_failure(const std::string& client_id, session::SessionStore& store,
                                        const std::string& refused_token);

}  // namespace halvo::auth
