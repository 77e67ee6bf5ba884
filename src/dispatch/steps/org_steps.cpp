// Organisation and workspace lookups of command bodies.
#include "dispatch/steps/org_steps.hpp"

#include "cloud/session.hpp"
#include "dispatch/error_text.hpp"

namespace halvo::dispatch {

Uuid org_workspace_id(const db::Pool& pool, const std::string& org_id) {
    auto row = pool.query_opt(
        "select w.id from workspaces w join organizations o on o.id = w.organization_id "
        "where o.workos_org_id = $1 order by w.created_at limit 1",
        {org_id});
    if (!row) throw Error("no local workspace for the session's organization");
    return row->uuid("id");
}

Uuid active_org_workspace_id(const db::Pool& pool) {
    std::optional<std::string> org;
    try {
        org = cloud::current_org_id();
    } catch (const std::exception& e) {
        throw Error("session unavailable: " + error_message(e));
    }
    if (!org) throw Error("no active organization");
    return org_workspace_id(pool, *org);
}

}  // namespace halvo::dispatch
