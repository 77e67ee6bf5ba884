// The identity service's authenticate route in its three grants: the authorisation code of a
// sign-in, the refresh of a session (with retries inside the replay grace, failures classified),
// and the refresh scoped to an organisation.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "session/session.hpp"
#include "session/store.hpp"

namespace halvo::auth {

// A failed refresh: Dead (the refresh token is refused), Throttled (429, with the wait) or Other.
class RefreshError : public Error {
  public:
    enum class Kind { dead, throttled, other };
    RefreshError(Kind kind, const Error& cause, std::chrono::seconds wait = {})
        : Error(cause), kind_(kind), wait_(wait) {}
    Kind kind() const { return kind_; }
    // The wait of a Throttled failure.
    std::chrono::seconds wait() const { return wait_; }

  private:
    Kind kind_;
    std::chrono::seconds wait_;
};

// The first Retry-After header's whole seconds (at most 300); nothing when absent or not a plain
// decimal number.
std::optional<std::uint64_t> workos_retry_after(
    const std::vector<std::pair<std::string, std::string>>& headers);

// The authorisation-code grant, sent once. Throws the transport error, the reader's error, or
// "WorkOS authenticate failed (<status>): <body>".
session::Session workos_code_exchange(const std::string& client_id, const std::string& code,
                                      const std::string& code_verifier);

// The refresh grant: up to three attempts of at most 8 s, 1 s and 3 s apart; the new session is
// saved through the store and the restoration announced. Throws RefreshError.
session::Session workos_authenticate(const std::string& client_id, session::SessionStore& store,
                                     const session::Session& current);

// The organisation grant, sent once; the session is saved through the store. Throws the transport
// error, the reader's error, "WorkOS org authentication failed (<status>): <body>", or the store's.
session::Session workos_org_authenticate(const std::string& client_id,
                                         const std::string& refresh_token,
                                         const std::string& org_id, session::SessionStore& store);

}  // namespace halvo::auth
