// Wind-down and exit: the run-event handler, the last-primary-window rule and the update wind-down.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace halvo::app {

bool is_auxiliary_window(const std::string& label);
bool other_primary_window_open(const std::vector<std::string>& open, const std::string& label);
bool is_last_primary_window(const std::string& label, const std::vector<std::string>& open);

void on_run_event(const shell::AppHandle& app, const shell::RunEvent& event);

// Runs the stopping steps on a thread of their own and waits at most 20 s.
void wind_down(const shell::AppHandle& app);
void wind_down_steps(const shell::AppHandle& app);

// Stops the local database server when one is managed (at most the limit).
void stop_managed_server(const shell::AppHandle& app, std::chrono::milliseconds limit);

}  // namespace halvo::app
