// The project channel commands as handlers of the command table: `project_channel_ensure` binds
// a home project to its cloud channel now and answers the cached channel.
#pragma once

#include <string>

#include "dispatch/call.hpp"
#include "dispatch/registry.hpp"

namespace halvo::channels::cmd {

std::string project_channel_ensure(dispatch::Call& c);

}  // namespace halvo::channels::cmd

namespace halvo::channels {

// Adds this module's commands to the registry.
void register_commands(dispatch::Registry& registry);

}  // namespace halvo::channels
