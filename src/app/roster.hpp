// The background task roster: every long-lived task the setup step starts, by its name.
#pragma once

#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace halvo::app {

// Starts the roster entry `name` as a detached task. An entry whose subsystem is not built yet runs as
// a task of that name that only waits for shutdown (see Services::tasks).
void start_task(const std::string& name, const shell::AppHandle& app);

// Names of the roster entries started so far, in start order (diagnostics and tests).
std::vector<std::string> started_tasks();

// The setup step's own entries.
void warm_blocking_pool();
void preload_hidden_windows(const shell::AppHandle& app);

}  // namespace halvo::app
