// Bringing the local index up to this build: the newer-index check and its downgrade rule, the
// backup before migrating, the migration run and the recovery path when it fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "db/backup.hpp"
#include "db/pool.hpp"
#include "migrations/migration_set.hpp"

namespace halvo::db {

// The applied versions this build does not know, judged by schema_breaks.
struct NewerIndexCheck {
    enum class Kind { none, added_only, breaking };
    Kind kind = Kind::none;
    std::vector<std::int64_t> versions;  // ascending
    std::vector<std::string> reasons;    // breaking only, in version order
};

inline constexpr const char* kUninspectableReason =
    "this database was written before Kaddis started recording which migrations break older "
    "versions, so its schema cannot be inspected";

// Error "read the versions the local index has applied: {cause}" when the versions cannot be read
// (a database never migrated has none).
NewerIndexCheck newer_index_check(const Pool& pool, const migrations::MigrationSet& set);

struct MigrateEnv {
    std::filesystem::path app_data_dir;
    std::string database;
    const Pool* pool = nullptr;
    DumpTarget dump;
    const migrations::MigrationSet* set = &migrations::embedded_migrations();
    DumpOptions dump_options;
    // Runs before the process ends on Quit (the start-up stops the server there).
    std::function<void()> before_exit;
    // Ends the process after the boot report; tests replace it with one that throws.
    std::function<void(const std::string& title, const std::string& body)> close_without_changes;
};

// How the run ended when it returned.
enum class MigrateOutcome {
    migrated,
    newer_compatible,
    rebuilt_after_downgrade,
    rebuilt_after_failure
};

// Throws halvo::Error on the failures that end the start; on Quit the process ends.
MigrateOutcome migrate_local_index_with(const MigrateEnv& env);

}  // namespace halvo::db
