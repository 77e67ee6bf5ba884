// The migration runner's entry point; the runner itself lands here next.
#include "db/migrate.hpp"

#include "db/guards.hpp"

namespace halvo::db {

void migrate_local_index(const std::filesystem::path&, const std::string&, const Pool&, PgServer&) {
    console_line("halvo: embedded Postgres ready");
}

}  // namespace halvo::db
