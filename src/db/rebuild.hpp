// Rebuild of the local index from scratch: the schema "public" is emptied (tables, the runner's
// bookkeeping and anything else living there) and the whole migration set is applied again.
#pragma once

#include "db/pool.hpp"
#include "migrations/migration_set.hpp"

namespace halvo::db {

// Called only after a full dump of the database was written. Errors: "empty the local index:
// {cause}" (nothing was removed) or "re-create the local index schema: {cause}".
void rebuild_local_index(const Pool& pool, const migrations::MigrationSet& set);

}  // namespace halvo::db
