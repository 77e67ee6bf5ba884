// The HTML app bridge's commands: `artifact_record_start` and `artifact_confirm_result`.
// Registered by the app bridge module.
#pragma once

#include <string>

#include "dispatch/call.hpp"
#include "dispatch/registry.hpp"

namespace halvo::app_bridge::cmd {

std::string artifact_record_start(dispatch::Call& c);
std::string artifact_confirm_result(dispatch::Call& c);

}  // namespace halvo::app_bridge::cmd

namespace halvo::app_bridge {

// Adds this module's commands to the registry.
void register_commands(dispatch::Registry& registry);

}  // namespace halvo::app_bridge
