// The update command as a handler of the command table: `update_install_and_relaunch`.
#pragma once

#include <string>

#include "dispatch/call.hpp"
#include "dispatch/registry.hpp"

namespace halvo::updates::cmd {

// Installs the newest release and restarts; answers null, or fails with the updater's text.
std::string update_install_and_relaunch(dispatch::Call& c);

}  // namespace halvo::updates::cmd

namespace halvo::updates {

// Adds this module's commands to the registry.
void register_commands(dispatch::Registry& registry);

}  // namespace halvo::updates
