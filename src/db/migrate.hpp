// Bringing the local index's schema up to this build (the migration runner's entry point).
#pragma once

#include <filesystem>
#include <string>

#include "db/pool.hpp"
#include "db/server.hpp"

namespace halvo::db {

// Applies this build's migrations to the database on the interactive pool and writes the console
// line that says the server is ready. Throws halvo::Error.
void migrate_local_index(const std::filesystem::path& app_data_dir, const std::string& db_name,
                         const Pool& pool, PgServer& server);

}  // namespace halvo::db
