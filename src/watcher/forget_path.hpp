// `forget_deleted_path`: one Space-relative path whose file is gone leaves the index and, unless it
// was local-only or lies behind a link, the Space's repository (one deletion commit).
#pragma once

#include <string>

#include "spaces/workspaces.hpp"
#include "watcher/services.hpp"

namespace halvo::watcher {

// Paths in a split-pending folder of a General Space are left alone. A local-only agent-data file
// is queued as deleted for the agent data store when `queue_agent_data` is set. Throws the first
// failing step's error ("open the project repo" when the repository does not open); the rows stay
// when anything before their removal failed.
void forget_deleted_path(const db::Pool& pool, const spaces::Workspace& workspace,
                         const spaces::Project& space, const Author& identity,
                         const std::string& rel_path, bool queue_agent_data);

}  // namespace halvo::watcher
