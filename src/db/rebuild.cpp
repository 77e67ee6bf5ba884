// Drop and re-create the schema in one implicit transaction, then migrate from nothing.
#include "db/rebuild.hpp"

#include <cstdio>

#include "core/error.hpp"
#include "db/migrator.hpp"

namespace halvo::db {

void rebuild_local_index(const Pool& pool, const migrations::MigrationSet& set) {
    std::fputs("halvo: rebuilding the local index from scratch\n", stderr);
    with_context("empty the local index", [&] {
        // Two statements in one simple query run as one implicit transaction: a failure removes
        // nothing.
        auto c = pool.acquire();
        c->run_script("drop schema public cascade; create schema public;");
    });
    with_context("re-create the local index schema", [&] { run_migrations(pool, set); });
}

}  // namespace halvo::db
