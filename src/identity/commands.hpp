// The local identity commands: `current_identity` and `get_or_create_identity`.
#pragma once

#include <string>

#include "dispatch/call.hpp"
#include "dispatch/registry.hpp"

namespace halvo::identity::cmd {

std::string current_identity(dispatch::Call& c);
std::string get_or_create_identity(dispatch::Call& c);

}  // namespace halvo::identity::cmd

namespace halvo::identity {

// Adds this module's commands to the registry.
void register_commands(dispatch::Registry& registry);

}  // namespace halvo::identity
