// Services of subsystems that are not built yet, seen from the start-up, setup and wind-down code.
// Each is a hook with a default that does the least the caller relies on; a subsystem fills its
// hook when it is built (app wiring at start-up, into the application context), without changing
// its callers.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "db/pool.hpp"
#include "shell/shell.hpp"

namespace halvo::app {

struct Services {
    // Ends engine processes left by an earlier run (runs on its own detached thread at start).
    std::function<void()> start_engine_reaper = [] {};
    // Stops every running engine process, waiting at most the limit.
    std::function<void(std::chrono::milliseconds)> stop_all_engines =
        [](std::chrono::milliseconds) {};
    // Asks the Space sync scheduler to stop and waits at most the limit for its reply; returns at
    // once when the scheduler was never started.
    std::function<void(std::chrono::milliseconds)> stop_sync_scheduler =
        [](std::chrono::milliseconds) {};
    // The one-time vault path migration, run before any window with the interactive pool.
    std::function<void(db::Pool&)> run_vault_migration = [](db::Pool&) {};
    // Entries of the background task roster, by their names; a missing entry runs as a task that
    // only waits for shutdown.
    std::map<std::string, std::function<void(const shell::AppHandle&)>> tasks;
};

// The hooks in the application's context, or the defaults when it holds none.
std::shared_ptr<const Services> services_of(const shell::AppHandle& app);

}  // namespace halvo::app
