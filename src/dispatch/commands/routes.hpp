// The application's command table and the shell handler built on it (installed once at start-up
// with Builder::invoke_handler).
#pragma once

#include "dispatch/table.hpp"
#include "shell/shell.hpp"

namespace halvo::dispatch {

// All 598 commands, sorted by name length and then by bytes.
TableView command_table();
// False for a name routed to the shared "not available in this build" handler.
bool routed(const Command& command);
shell::InvokeHandler shell_invoke_handler();

}  // namespace halvo::dispatch
