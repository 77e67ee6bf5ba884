// What the sign-in module gives the rest of the process: the cloud client's session access over the
// stored sessions, with the session refresh.
#pragma once

#include <memory>

#include "cloud/session.hpp"
#include "session/identity_sync.hpp"

namespace halvo::auth {

// The cloud client's session access: the sessions as stored, refreshed by the sign-in module.
std::shared_ptr<cloud::SessionAccess> sign_in_session_access();

// The boot identity sync's refresh: the sign-in module's session refresh.
session::RefreshSessionFn sign_in_refresh();

}  // namespace halvo::auth
