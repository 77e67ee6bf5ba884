// The workspace, project and identity commands of the front end: organisations, workspaces and
// Spaces listed and made, a referenced source revealed, a dropped file's Space found, the signed-in
// person mirrored. Handlers answer JSON text and throw halvo::Error for an error answer.
#pragma once

#include <string>

#include "dispatch/call.hpp"
#include "dispatch/registry.hpp"

namespace halvo::spaces::cmd {

std::string list_organizations(dispatch::Call& c);
std::string list_workspaces(dispatch::Call& c);
std::string create_workspace(dispatch::Call& c);
std::string list_projects(dispatch::Call& c);
std::string create_project(dispatch::Call& c);
std::string reveal_source(dispatch::Call& c);
std::string upload_locate(dispatch::Call& c);
std::string ensure_local_identity(dispatch::Call& c);
std::string person_is_sole_identity(dispatch::Call& c);

}  // namespace halvo::spaces::cmd

namespace halvo::spaces {

// Adds this module's commands to the registry.
void register_commands(dispatch::Registry& registry);

}  // namespace halvo::spaces
