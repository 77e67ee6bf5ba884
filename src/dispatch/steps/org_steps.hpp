// The organisation a command acts in and its local workspace.
#pragma once

#include <optional>
#include <string>

#include "core/ids.hpp"
#include "db/pool.hpp"

namespace halvo::dispatch {

// `org_workspace_id`: the oldest local workspace of the organisation; "no local workspace for the
// session's organization" when there is none. (The workspaces module's lookup.)
Uuid org_workspace_id(const db::Pool& pool, const std::string& org_id);

// `active_org_workspace_id`: the local workspace of the session's organisation. Fails with
// "session unavailable: {}", "no active organization" or the lookup's own text.
Uuid active_org_workspace_id(const db::Pool& pool);

}  // namespace halvo::dispatch
