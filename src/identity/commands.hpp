// The local identity commands: `current_identity` and `get_or_create_identity`.
#pragma once

#include <string>

#include "dispatch/call.hpp"

namespace halvo::identity::cmd {

std::string current_identity(dispatch::Call& c);
std::string get_or_create_identity(dispatch::Call& c);

}  // namespace halvo::identity::cmd
