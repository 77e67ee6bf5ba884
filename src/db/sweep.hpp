// Clearing leftovers of earlier runs from the data directory: servers whose command line names it,
// the server named by a stale postmaster.pid, and the pause between failed start attempts.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace halvo::db {

// Sleeps between attempts; tests pass one that only records the pause.
using Sleeper = std::function<void(std::chrono::milliseconds)>;
// Sleeps on the process-wide cancellation token.
Sleeper real_sleeper();

// Ends every running postgres whose command line names the data directory. Never fails.
void sweep_orphan_postgres(const std::filesystem::path& data_dir);

// Ends the live server named in postmaster.pid and removes the lock file once nothing holds it.
// Never fails.
void stop_orphan_postmaster(const std::filesystem::path& data_dir);

// Ends the process and its descendants, then waits up to 50 x 100 ms for it to vanish.
void kill_process_tree(std::int32_t pid);

// Reports a failed attempt ("setup" or "start", attempt 1 or 2), pauses 2 s or 5 s, then runs
// both sweeps.
void pause_before_retry(const std::string& phase, const std::exception& error,
                        const std::filesystem::path& data_dir, int attempt, const Sleeper& sleep);

}  // namespace halvo::db
