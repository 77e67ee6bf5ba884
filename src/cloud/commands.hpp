// The cloud client's commands: the base URL in use and whether the cloud is degraded.
// Registered by the cloud module.
#pragma once

#include <string>

#include "dispatch/call.hpp"
#include "dispatch/registry.hpp"

namespace halvo::cloud::cmd {

std::string cloud_base_url(dispatch::Call& c);
std::string cloud_degraded(dispatch::Call& c);

}  // namespace halvo::cloud::cmd

namespace halvo::cloud {

// Adds this module's commands to the registry.
void register_commands(dispatch::Registry& registry);

}  // namespace halvo::cloud
