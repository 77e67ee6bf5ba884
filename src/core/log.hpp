// Logging: spdlog loggers named after log targets ("halvo_lib::embedded_db"), sharing one set of
// sinks configured at start-up (standard output, a rotating file, the shipping hook).
#pragma once

#include <spdlog/spdlog.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace halvo::log {

// The logger of a target; created on first use with the shared sinks and the target's level.
std::shared_ptr<spdlog::logger> get(const std::string& target);

struct Record {
    spdlog::level::level_enum level;
    std::string target;
    std::string message;
};

struct Settings {
    spdlog::level::level_enum default_level = spdlog::level::info;
    bool to_stdout = true;
    // Rotating file "kaddis.log" in this folder when set.
    std::optional<std::filesystem::path> file_dir;
    std::size_t max_file_bytes = 5'000'000;
    std::size_t max_files = 3;
    // Receives every record that passes the shipping filter (Warn and above, or a "diag::" target).
    std::function<void(const Record&)> shipping;
};

// Replaces the sinks of every logger, existing and future.
void configure(const Settings& settings);

// Adds a sink that receives the records of one target only (tests capture a target this way),
// and removes it again. Safe while other threads log.
void add_target_sink(const std::string& target, spdlog::sink_ptr sink);
void remove_target_sink(const std::string& target, const spdlog::sink_ptr& sink);

// Targets of the database client, the HTTP client and the HTTP protocol library log Warn and above.
bool is_quiet_target(const std::string& target);

}  // namespace halvo::log
