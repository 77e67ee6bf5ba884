// The migration runner: applies a migration set to the database behind a pool, in version order,
// each version in its own transaction, under an advisory lock, with a bookkeeping row per version.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "db/pool.hpp"
#include "migrations/migration_set.hpp"

namespace halvo::db {

// The runner's bookkeeping table (in the schema "public", so a rebuild removes it too).
inline constexpr const char* kMigrationsTable = "_halvo_migrations";

// Creates the bookkeeping table when missing; refuses a version recorded as not successful
// ("migration {v} is partially applied; ..."), an applied version the set lacks unless the set
// ignores missing ones ("migration {v} was previously applied but is missing in the resolved
// migrations") and a changed checksum ("migration {v} was previously applied but has been
// modified"); then applies what is missing in ascending order. A failing version is rolled back
// and the error is "while executing migration {v}: {cause}"; the versions before it stay applied.
// Throws halvo::Error (db::DbError for the server's own errors).
void run_migrations(const Pool& pool, const migrations::MigrationSet& set);

// The applied versions in the bookkeeping table (SQLSTATE 42P01 when it does not exist yet).
std::vector<std::int64_t> applied_versions(const Pool& pool);
// max(version) of the bookkeeping table; nothing when it is empty. Throws when it does not exist.
std::optional<std::int64_t> applied_maximum(const Pool& pool);

}  // namespace halvo::db
