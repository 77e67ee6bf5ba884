// The preview scheme's command: `preview_token`.
// Registered by the schemes module.
#pragma once

#include <string>

#include "dispatch/call.hpp"
#include "dispatch/registry.hpp"

namespace halvo::schemes::cmd {

std::string preview_token(dispatch::Call& c);

}  // namespace halvo::schemes::cmd

namespace halvo::schemes {

// Adds this module's commands to the registry.
void register_commands(dispatch::Registry& registry);

}  // namespace halvo::schemes
