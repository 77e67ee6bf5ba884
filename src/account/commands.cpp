// Command bodies of the account module: answers built from the account record (never failing),
// the deleted-workspace pair, and the drive commands over the interactive pool.
#include "account/commands.hpp"

#include <nlohmann/json.hpp>

#include "account/account.hpp"
#include "account/drive.hpp"
#include "account/policy.hpp"
#include "account/workspace_deleted.hpp"
#include "auth/org_steps.hpp"
#include "cloud/session.hpp"
#include "context/app_context.hpp"
#include "db/app_state.hpp"
#include "dispatch/args.hpp"
#include "dispatch/registry.hpp"
#include "sync/trigger.hpp"

namespace halvo::account {
namespace {

struct BillingAccess {
    bool is_org_admin = false;
    bool is_org_owner = false;
    std::optional<nlohmann::json> quota;
};
HALVO_RECORD(BillingAccess, HALVO_F("is_org_admin", is_org_admin),
             HALVO_F("is_org_owner", is_org_owner), HALVO_F("quota", quota))

std::string bool_text(bool b) {
    return b ? "true" : "false";
}

cloud::SessionAccess& access_of(const dispatch::Call& c) {
    return *c.context().cloud_session.need(c);
}

std::string email_enabled_cmd(dispatch::Call& c) {
    return bool_text(email_enabled(access_of(c)));
}

std::string calendar_enabled_cmd(dispatch::Call& c) {
    return bool_text(calendar_enabled(access_of(c)));
}

std::string billing_access(dispatch::Call& c) {
    auto& access = access_of(c);
    fetch_org_policy(access);
    BillingAccess out;
    out.is_org_admin = is_org_admin(access);
    out.is_org_owner = is_org_owner(access);
    out.quota = account_quota(access);
    return rec::write(out);
}

std::string workspace_deleted_status(dispatch::Call& c) {
    return rec::write(workspace_deletion(access_of(c)));
}

// Takes the user off a deleted workspace: the first other organisation of the account, or null
// when there is none (the session keeps its organisation).
std::string org_move_off_deleted(dispatch::Call& c) {
    auto& access = access_of(c);
    auto org = cloud::current_org_id(access);
    if (!workspace_deletion(access)) throw Error("this workspace was not deleted");
    return rec::write(auth::switch_to_other_org(access, org));
}

std::string drive_breakdown_cmd(dispatch::Call& c) {
    return rec::write(drive_breakdown(access_of(c), c.context().index.need(c)->pool));
}

std::string drive_deleted_cmd(dispatch::Call& c) {
    return rec::write(drive_deleted(access_of(c), c.context().index.need(c)->pool));
}

std::string drive_free_cmd(dispatch::Call& c) {
    auto state = c.context().index.need(c);
    auto items = dispatch::json_field<std::vector<DriveFreeItem>>(c, "items");
    return rec::write(drive_free(access_of(c), state->pool, items, &sync::request_sync));
}

}  // namespace

void register_commands(dispatch::Registry& registry) {
    registry.add("email_enabled", &email_enabled_cmd);
    registry.add("calendar_enabled", &calendar_enabled_cmd);
    registry.add("billing_access", &billing_access);
    registry.add("workspace_deleted_status", &workspace_deleted_status);
    registry.add("org_move_off_deleted", &org_move_off_deleted);
    registry.add("drive_breakdown", &drive_breakdown_cmd);
    registry.add("drive_deleted", &drive_deleted_cmd);
    registry.add("drive_free", &drive_free_cmd);
}

}  // namespace halvo::account
