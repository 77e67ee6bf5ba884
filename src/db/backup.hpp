// Dumps of the local index before it is migrated or rebuilt: the pg_dump call with its time limit,
// the UTC stamp of the file names, the "pre-rebuild-" path and the thinning of "pre-migrate-"
// dumps.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace halvo::db {

// What pg_dump needs of the running server (the server handle's settings).
struct DumpTarget {
    std::string host;
    std::uint16_t port = 0;
    std::string username;
    std::string password;
    // The server's installation folder; its "bin" holds the server's own programs.
    std::filesystem::path install_dir;
};

inline constexpr std::chrono::seconds kDumpTimeLimit{300};
inline constexpr std::size_t kPreMigrateDumpsKept = 2;

// The dump program: the server's own "bin/pg_dump" when its installation has one, else our
// halvo-pg-dump beside the running executable (or where the build put it).
std::filesystem::path pg_dump_program(const std::filesystem::path& install_dir);

struct DumpOptions {
    // Tests point these elsewhere; nothing set means pg_dump_program() and the 300 s limit.
    std::optional<std::filesystem::path> program;
    std::chrono::milliseconds limit = kDumpTimeLimit;
};

// Writes a plain SQL dump of the database to `file`. The password travels in PGPASSWORD only,
// never on the command line. Errors: "run {program}: {cause}", "pg_dump failed: {stderr}",
// "pg_dump exceeded 300s and was killed". A partly written file is left where it is.
void pg_dump_backup(const DumpTarget& target, const std::string& database,
                    const std::filesystem::path& file, const DumpOptions& options = {});

// "%Y%m%d-%H%M%S" of the time in UTC (also the stamp of the backup file names).
std::string utc_file_stamp(std::chrono::system_clock::time_point t);

// "backups" in the application data directory.
std::filesystem::path backups_dir(const std::filesystem::path& app_data_dir);

// Creates the backups folder and names "pre-rebuild-{largest version, 0 when none}-{stamp}.sql" in
// it (the file is not created). Error "create the backup directory {path}: {cause}".
std::filesystem::path pre_rebuild_dump_path(const std::filesystem::path& app_data_dir,
                                            const std::vector<std::int64_t>& versions);

// Keeps the two newest "pre-migrate-*.sql" files of the folder by modification time (files whose
// time cannot be read count as oldest) and deletes the others; everything else stays. Never fails.
void prune_pre_migrate_backups(const std::filesystem::path& backups);

}  // namespace halvo::db
