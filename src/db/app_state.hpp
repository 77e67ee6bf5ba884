// Managed state around the two pools: AppState holds the interactive pool (and, later, other
// application-wide handles); BgPool holds the background pool.
#pragma once

#include "db/pool.hpp"

namespace halvo::db {

struct AppState {
    Pool pool;
};

struct BgPool {
    Pool pool;
};

}  // namespace halvo::db
