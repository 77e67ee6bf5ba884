// The engine commands: the overview of both agent engines and the Claude Code sign-in terminal.
// Registered by the engines module.
#pragma once

#include <string>

#include "dispatch/call.hpp"
#include "dispatch/registry.hpp"

namespace halvo::engines::cmd {

std::string engines_overview(dispatch::Call& c);
std::string engines_claude_sign_in_terminal(dispatch::Call& c);

}  // namespace halvo::engines::cmd

namespace halvo::engines {

// Adds this module's commands to the registry.
void register_commands(dispatch::Registry& registry);

}  // namespace halvo::engines
