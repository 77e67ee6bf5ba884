// The application's command table: every module's commands registered in one place, frozen before
// the shell starts dispatching.
#pragma once

#include "dispatch/registry.hpp"

namespace halvo::app {

// Calls every module's register_commands.
void register_all_commands(dispatch::Registry& registry);
// A fresh registry with every module's commands, frozen.
dispatch::Table command_table();

}  // namespace halvo::app
