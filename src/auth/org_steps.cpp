// Organisation and workspace lookups of command bodies.
#include "auth/org_steps.hpp"

#include "auth/org.hpp"
#include "cloud/call.hpp"
#include "cloud/session.hpp"
#include "dispatch/error_text.hpp"
#include "records/org.hpp"
#include "spaces/workspaces.hpp"

namespace halvo::auth {

using namespace halvo::dispatch;

Uuid active_org_workspace_id(cloud::SessionAccess& access, const db::Pool& pool) {
    std::optional<std::string> org;
    try {
        org = cloud::current_org_id(access);
    } catch (const std::exception& e) {
        throw Error("session unavailable: " + error_message(e));
    }
    if (!org) throw Error("no active organization");
    return spaces::org_workspace_id(pool, *org);
}

std::vector<std::string> fetch_my_organizations(cloud::SessionAccess& access) {
    std::vector<std::string> ids;
    for (const auto& org : cloud::cloud_json_request<std::vector<records::OrgRef>>(
             access, "GET", "/me/organizations"))
        ids.push_back(org.id);
    return ids;
}

std::optional<std::string> switch_to_other_org(cloud::SessionAccess& access,
                                               const std::optional<std::string>& leave_out) {
    std::optional<std::string> chosen;
    for (auto& id : fetch_my_organizations(access)) {
        if (leave_out && id == *leave_out) continue;
        chosen = std::move(id);
        break;
    }
    if (!chosen) return std::nullopt;
    auth::rescope_session_to_org(*chosen);
    return chosen;
}

}  // namespace halvo::auth
