// The sign-in commands as handlers of the command table: `login` and `switch_organization`.
#pragma once

#include <string>

#include "dispatch/call.hpp"
#include "dispatch/registry.hpp"

namespace halvo::auth::cmd {

std::string login(dispatch::Call& c);
std::string switch_organization(dispatch::Call& c);
// The session as the front end sees it, and the circle socket token.
std::string current_session(dispatch::Call& c);
std::string circle_ws_token(dispatch::Call& c);

}  // namespace halvo::auth::cmd

namespace halvo::auth {

// Adds this module's commands to the registry.
void register_commands(dispatch::Registry& registry);

}  // namespace halvo::auth
