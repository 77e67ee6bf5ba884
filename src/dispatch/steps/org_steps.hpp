// The organisation a command acts in and its local workspace.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/ids.hpp"
#include "db/pool.hpp"

namespace halvo::dispatch {

// `org_workspace_id`: the oldest local workspace of the organisation; "no local workspace for the
// session's organization" when there is none. (The workspaces module's lookup.)
Uuid org_workspace_id(const db::Pool& pool, const std::string& org_id);

// `active_org_workspace_id`: the local workspace of the session's organisation. Fails with
// "session unavailable: {}", "no active organization" or the lookup's own text.
Uuid active_org_workspace_id(const db::Pool& pool);

// `fetch_my_organizations`: the person's organisation ids in the cloud's order (GET
// /me/organizations). Throws the request's error.
std::vector<std::string> fetch_my_organizations();

// `switch_to_other_org`: re-scopes the session to the first of the person's organisations other
// than `leave_out` (the first at all without one) and returns its id; none, with the session left
// as it is, when there is no such organisation. Throws the listing's or the switch's error.
std::optional<std::string> switch_to_other_org(const std::optional<std::string>& leave_out);

}  // namespace halvo::dispatch
