// The commands still kept in dispatch/commands until each moves to the module that owns it:
// registered together by one function.
#pragma once

#include "dispatch/registry.hpp"

namespace halvo::dispatch::cmd {

void register_commands(Registry& registry);

}  // namespace halvo::dispatch::cmd
