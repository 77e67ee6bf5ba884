// The database supervisor: one long-lived task that probes our own server every 10 s, tells a dead
// server from a hung one, restarts it on the same port, and reports outages to the front end
// ("local-index://down" / "local-index://up"), the log, error reporting and health signals.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/cancel.hpp"
#include "core/clock.hpp"
#include "db/local_index.hpp"

namespace halvo::db {

inline constexpr const char* kLocalIndexDown = "local-index://down";
inline constexpr const char* kLocalIndexUp = "local-index://up";

struct SupervisorSettings {
    std::chrono::milliseconds tick{10'000};
    // Real-time limits of one probe and of the stop during a restart.
    std::chrono::milliseconds probe_limit{5'000};
    std::chrono::milliseconds stop_limit{10'000};
    std::chrono::milliseconds max_backoff{60'000};
    std::uint32_t dead_threshold = 2;
    std::uint32_t hung_threshold = 6;
};

// What the supervisor reaches of the application: the managed EmbeddedServer (looked up at every
// tick; nothing ends the task), the events to every window, the exit flag and its clock.
struct SupervisorContext {
    std::function<std::shared_ptr<EmbeddedServer>()> lookup;
    std::function<void(const std::string& event)> emit;
    // The exit flag (db_supervisor_stop) by default.
    std::function<bool()> exiting;
    Clock* clock = &system_clock();
    CancellationToken token = process_token();
    SupervisorSettings settings;
};

// True when a fresh connection (not from the pools) opened and answered one round trip within
// the limit.
bool probe_local_index(const std::string& url,
                       std::chrono::milliseconds limit = std::chrono::seconds(5));

// True unless postmaster.pid names a running server process.
bool postmaster_gone(const std::filesystem::path& data_dir);

// The supervisor's loop; returns when the application exits, the token is cancelled or there is
// no embedded server to watch.
void run_db_supervisor(SupervisorContext ctx);

}  // namespace halvo::db
