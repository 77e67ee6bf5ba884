// The command dispatcher: finds a call's command by its exact name, runs a synchronous command on
// the calling thread and an asynchronous one as a task, and answers every call exactly once.
#pragma once

#include <string>
#include <string_view>

#include "dispatch/table.hpp"
#include "shell/shell.hpp"

namespace halvo::dispatch {

// False (nothing run, the request released) when the name is not in the table; true when the call
// has been answered (synchronous) or will be answered by the started task (asynchronous).
bool invoke_handler(const TableView& table, const shell::AppHandle& app,
                    shell::InvokeRequest request, const shell::InvokeResponder& responder);

// The shell's answer for a name that is not in the table.
std::string not_found_text(std::string_view name);

// The shell's command handler over a table: unknown names are answered with the not-found text.
shell::InvokeHandler make_invoke_handler(TableView table);

// Runs one call of a known command here and now: payload, arguments, body, one answer.
void run_call(const Command& command, const shell::AppHandle& app, shell::InvokeRequest request,
              const shell::InvokeResponder& responder);

// The one handler of every command whose subsystem this build does not contain.
std::string not_available(Call& call);
std::string not_available_text(std::string_view name);

}  // namespace halvo::dispatch
