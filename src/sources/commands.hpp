// The import commands of referenced outside sources: `project_import_external_file`.
// Registered by the sources module.
#pragma once

#include <string>

#include "dispatch/call.hpp"
#include "dispatch/registry.hpp"

namespace halvo::sources::cmd {

std::string project_import_external_file(dispatch::Call& c);

}  // namespace halvo::sources::cmd

namespace halvo::sources {

// Adds this module's commands to the registry.
void register_commands(dispatch::Registry& registry);

}  // namespace halvo::sources
