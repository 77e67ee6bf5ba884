// The security posture of the session's workspace on this machine: shown, and stored when the
// organisation leaves the choice to its members; plus the home projects with a live circle.
#include "shell_commands/commands.hpp"

#include "auth/org_steps.hpp"
#include "context/app_context.hpp"
#include "core/record.hpp"
#include "db/app_state.hpp"
#include "dispatch/args.hpp"
#include "dispatch/error_text.hpp"
#include "live/live.hpp"
#include "settings/org_policy.hpp"
#include "settings/settings_files.hpp"

namespace halvo::shell_commands {

using namespace halvo::dispatch;

struct SecurityPostureInfo {
    std::string posture;
    bool managed = false;
    bool kernel_sandbox_supported = false;
    std::vector<std::string> org_allowed_engines;
};
HALVO_RECORD(SecurityPostureInfo, HALVO_F("posture", posture), HALVO_F("managed", managed),
             HALVO_F("kernel_sandbox_supported", kernel_sandbox_supported),
             HALVO_F("org_allowed_engines", org_allowed_engines))

namespace cmd {

std::string security_posture_get(Call& c) {
    auto state = c.context().index.need(c);
    Uuid workspace = auth::active_org_workspace_id(*c.context().cloud_session.need(c), state->pool);
    auto policy = settings::read_policy_cache();
    SecurityPostureInfo info;
    switch (policy.posture) {
        case settings::OrgPosture::sandboxed:
            info.posture = "sandboxed";
            info.managed = true;
            break;
        case settings::OrgPosture::full_access:
            info.posture = "full_access";
            info.managed = true;
            break;
        case settings::OrgPosture::members_choose:
            info.posture = settings::posture_text(settings::current_security_posture(workspace));
            break;
    }
    info.org_allowed_engines = policy.allowed_engines;
    return rec::write(info);
}

std::string security_posture_set(Call& c) {
    auto state = c.context().index.need(c);
    auto posture = json_field<std::string>(c, "posture");
    Uuid workspace = auth::active_org_workspace_id(*c.context().cloud_session.need(c), state->pool);
    // The organisation's choice is checked before the word, so a managed workspace refuses any
    // word.
    if (settings::read_policy_cache().posture != settings::OrgPosture::members_choose)
        throw Error("this workspace's security posture is managed by your organization");
    bool sandboxed;
    if (posture == "sandboxed")
        sandboxed = true;
    else if (posture == "full_access")
        sandboxed = false;
    else
        throw Error("unknown security posture: " + posture);
    settings::set_workspace_posture(workspace, sandboxed);
    SecurityPostureInfo info{posture, false, false, settings::read_policy_cache().allowed_engines};
    return rec::write(info);
}

std::string circle_active_home_projects(Call& c) {
    auto state = c.context().index.need(c);
    std::string ids = "{";
    for (const auto& circle : live::active_circles_snapshot()) {
        if (circle.participants.empty()) continue;
        if (ids.size() > 1) ids += ',';
        ids += circle.channel_id.hyphenated();
    }
    if (ids.size() == 1) return "[]";
    ids += '}';
    std::vector<std::string> out;
    for (const auto& row : state->pool.query(
             "select id from home_projects where channel_id = any($1::uuid[])", {ids}))
        out.push_back(row.uuid("id").hyphenated());
    return rec::write(out);
}

}  // namespace cmd
}  // namespace halvo::shell_commands
