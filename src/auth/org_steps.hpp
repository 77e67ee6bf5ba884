// The organisation a command acts in and its local workspace.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cloud/session.hpp"
#include "core/ids.hpp"
#include "db/pool.hpp"

namespace halvo::auth {

// `active_org_workspace_id`: the local workspace of the session's organisation. Fails with
// "session unavailable: {}", "no active organization" or the text of `spaces::org_workspace_id`.
Uuid active_org_workspace_id(cloud::SessionAccess& access, const db::Pool& pool);

// `fetch_my_organizations`: the person's organisation ids in the cloud's order (GET
// /me/organizations). Throws the request's error.
std::vector<std::string> fetch_my_organizations(cloud::SessionAccess& access);

// `switch_to_other_org` (also `move_to_other_org`): re-scopes the session to the first of the
// person's organisations other than `leave_out` (the first at all without one) and returns its id;
// none, with the session left as it is, when there is no such organisation. Throws the listing's or
// the switch's error.
std::optional<std::string> switch_to_other_org(cloud::SessionAccess& access,
                                               const std::optional<std::string>& leave_out);

}  // namespace halvo::auth
