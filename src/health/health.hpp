// Health signals, the error reporter's message events, boot-failure reports and the panic log.
// Start-up housekeeping reports through here; nothing in this module ever fails its caller.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/channel.hpp"
#include "core/ids.hpp"
#include "core/log.hpp"

namespace halvo::health {

// A log excerpt attached to a signal: a source name and its lines.
struct LogExcerpt {
    std::string source;
    std::vector<std::string> lines;
};

// Records a signal with the keys "code", "project_id" (when given) and "detail" (and "log_target",
// "log_lines" with an excerpt). Until the local database is up the signal is appended to
// "health-spill.jsonl" in the application data directory. Never fails its caller.
void record_health_signal(const std::string& code, const std::optional<Uuid>& project, const nlohmann::json& detail,
                          const std::optional<LogExcerpt>& excerpt = std::nullopt);

enum class Level { info, warning, error };
// A message event for the crash and error reporter (logged here; sent when reporting is active).
void report_message(const std::string& text, Level level = Level::warning);

// The folder "logs" of the application data directory, created when missing; nothing on failure.
std::optional<std::filesystem::path> logs_dir();
// "[<UTC time> v<version> <os> <arch>] <title>\n<message>\n\n"
std::string format_boot_report(const std::string& title, const std::string& message);
// Appends to logs/boot-failure.log; the file's path on success.
std::optional<std::filesystem::path> append_boot_failure_log(const std::string& text);

// The native box shown by show_boot_failure (the cloud client's fatal dialog, wired at start-up):
// key, title, body and the saved report's path. The default writes to standard error only.
using FatalDialogFn = std::function<void(const std::string& key, const std::string& title, const std::string& body,
                                         const std::optional<std::filesystem::path>& report)>;
void set_fatal_dialog(FatalDialogFn fn);

// Shows the fatal start-up failure and ends the process with exit code 1. Never returns.
[[noreturn]] void show_boot_failure(const std::string& key, const std::string& title, const std::string& body);

// Appends a panic record to panics.log (rotated past 1,000,000 bytes) and records the "panic" signal.
void write_panic_log(const std::string& thread_name, const std::string& message);

// The log output of records to ship: puts each record into a fresh queue of 1024 (replacing an
// earlier one); a full queue drops the record. The log-line outbox writer takes the queue once.
std::function<void(const log::Record&)> log_shipping_sink();
std::shared_ptr<rt::Channel<log::Record>> take_log_line_queue();

// Starts error reporting; the guard is held for the life of the process (nothing when reporting is off).
struct ReportingGuard {};
std::optional<ReportingGuard> init_error_reporting();

}  // namespace halvo::health
