// Claim, park and revive of a workspace's Personal rows for the signed-in person.
#include "spaces/placement.hpp"

#include "core/log.hpp"
#include "identity/identity.hpp"
#include "spaces/personal.hpp"

namespace halvo::spaces {

PersonalGuard personal_lock() {
    // Never destroyed: a task may still hold it while the process exits.
    static auto* lock = new TicketLock();
    return PersonalGuard(*lock);
}

std::optional<Uuid> cloud_personal_uuid(const std::optional<records::Space>& space) {
    if (!space) return std::nullopt;
    return Uuid::parse(space->project_id);
}

bool is_signed_in_person(const std::string& person) {
    auto now = identity::load_current_session();
    return now && *now == person;
}

void place_personal_rows(const db::Pool& pool, const std::string& person,
                         const std::optional<records::Space>& cloud_personal,
                         const Uuid& workspace_id) {
    if (!is_signed_in_person(person)) return;
    bool sole = identity::is_sole_identity(pool, person);
    const std::string reason = kOtherAccount;

    auto claimed = pool.execute(
        std::string("update projects set owner_workos_user_id = $2 where workspace_id = $1 and "
                    "owner_workos_user_id is distinct from $2 and (id = $3 or ($4 and ") +
            kPersonalLooking +
            " and (owner_workos_user_id is null or owner_workos_user_id not in (select "
            "workos_user_id from users where workos_user_id is not null))))",
        {workspace_id, person, cloud_personal_uuid(cloud_personal), sole});
    auto parked = pool.query(
        std::string("update projects set access_lost_at = now(), access_lost_reason = $3, ") +
            kClearSyncQuestion + " where workspace_id = $1 and access_lost_at is null and " +
            kPersonalLooking + " and owner_workos_user_id is distinct from $2 returning id, slug",
        {workspace_id, person, reason});
    auto revived = pool.query(
        "update projects set access_lost_at = null, access_lost_reason = null where workspace_id = "
        "$1 and access_lost_reason = $3 and owner_workos_user_id = $2 returning id, slug",
        {workspace_id, person, reason});

    auto lg = log::get("halvo_lib::personal");
    for (const auto& row : parked)
        lg->info(
            "personal: {} ({}) is not the signed-in person's Personal — parked on this machine. "
            "Nothing moved and nothing was deleted; it comes back when its owner signs in.",
            row.text("slug"), row.uuid("id").hyphenated());
    for (const auto& row : revived)
        lg->info("personal: {} ({}) is back — its owner signed in again", row.text("slug"),
                 row.uuid("id").hyphenated());
    if (claimed > 0)
        lg->info("personal: {} Personal row(s) placed as the signed-in person's", claimed);
}

}  // namespace halvo::spaces
