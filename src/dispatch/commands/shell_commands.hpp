// The shell's own commands, as handlers of the command table.
#pragma once

#include <string>

#include "dispatch/call.hpp"

namespace halvo::dispatch::cmd {

// Synchronous inline commands.
std::string greet(Call& c);

}  // namespace halvo::dispatch::cmd
