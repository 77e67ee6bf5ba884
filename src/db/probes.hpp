// Probes of the server's processes and files (postmaster.pid, the process list, start.log) and
// the two texts built from them when a start fails: the evidence text and the log excerpt.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "health/health.hpp"

namespace halvo::db {

// The first line of "postmaster.pid" as a signed 32-bit id (white space around it ignored, an
// optional sign); nothing when the file is missing, unreadable or the line is not such a number.
std::optional<std::int32_t> read_postmaster_pid(const std::filesystem::path& data_dir);

// Whether a process with this id runs (a zombie does not).
bool pid_is_alive(std::int32_t pid);
// Whether a process with this id runs with the server's image name ("postgres"); also known as
// pid_is_postgres.
bool pid_is_live_postgres(std::int32_t pid);
inline bool pid_is_postgres(std::int32_t pid) {
    return pid_is_live_postgres(pid);
}
// Whether a process with this id is a live server of this data directory: the server's image
// name, and its working directory (the server changes into its data directory) or its command line
// naming the directory. A reused or planted pid of another program or another instance's server
// gives false, so nothing of theirs is ever signalled.
bool pid_serves_data_dir(std::int32_t pid, const std::filesystem::path& data_dir);

// One process-list line "<pid><white space><command line>": the id (optional sign, signed 32-bit)
// and the rest after that one white-space character, trimmed. Nothing for a lone id or a bad id.
std::optional<std::pair<std::int32_t, std::string>> parse_process_line(std::string_view line);

// Whether the command line names the data directory as a whole token: trailing separators of the
// directory dropped, "\" read as "/", both lower-cased when fold_case is set; an occurrence counts
// when each neighbour is the text's edge, white space, a quote, an apostrophe or "=". Also known
// as command_line_names_data_dir.
bool cmdline_names_data_dir(std::string_view data_dir, std::string_view command_line,
                            bool fold_case);
inline bool command_line_names_data_dir(std::string_view data_dir, std::string_view command_line,
                                        bool fold_case) {
    return cmdline_names_data_dir(data_dir, command_line, fold_case);
}

// The last 40 lines of a UTF-8 text file joined by "\n"; nothing when it cannot be read.
std::optional<std::string> read_log_tail(const std::filesystem::path& file);

// "the local database server did not come up; evidence:" with a line on postmaster.pid (a live
// server of this directory, stale, present without a usable process id, or absent) and the tail of
// start.log (or a line saying it is absent or empty).
std::string start_failure_evidence(const std::filesystem::path& data_dir);

// The excerpt attached to the db_start_failed signal: start.log's tail for a failed "start" when
// it holds more than white space, else the error's text with its causes (phase "setup" or
// "start"), blank lines dropped, its last 40 lines.
health::LogExcerpt start_failure_excerpt(const std::filesystem::path& data_dir,
                                         const std::string& phase, const std::string& error_chain);

}  // namespace halvo::db
