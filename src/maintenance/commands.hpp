// The upkeep commands of the local index: `storage_breakdown` and `storage_run_maintenance`.
// Registered by the maintenance module.
#pragma once

#include <string>

#include "dispatch/call.hpp"
#include "dispatch/registry.hpp"

namespace halvo::maintenance::cmd {

std::string storage_breakdown(dispatch::Call& c);
std::string storage_run_maintenance(dispatch::Call& c);

}  // namespace halvo::maintenance::cmd

namespace halvo::maintenance {

// Adds this module's commands to the registry.
void register_commands(dispatch::Registry& registry);

}  // namespace halvo::maintenance
