// Mirroring the signed-in person, their organisation and whose view the chat caches hold.
#include "spaces/mirror.hpp"

#include <iostream>

#include "core/error.hpp"
#include "core/log.hpp"
#include "session/identity_sync.hpp"
#include "session/session.hpp"
#include "session/store.hpp"
#include "spaces/bring_up.hpp"
#include "spaces/workspaces.hpp"

namespace halvo::spaces {

std::optional<identity::LocalUser> mirror_signed_in_person(cloud::SessionAccess& access,
                                                           const db::Pool& pool) {
    auto session = session::session_store(session::read_active_org())->load();
    if (!session) return std::nullopt;
    const auto& user = session->user;
    auto local =
        identity::upsert_signed_in_user(pool, user.id, session::identity_name(user), user.email);
    auto org = session::token_org_id(session->access_token);
    if (!org) return local;
    std::string name = *org;
    try {
        if (auto cloud_org = fetch_my_organization(access)) name = cloud_org->name;
    } catch (const std::exception&) {
        // The organisation id stands in; a stored name is never replaced by it.
    }
    try {
        upsert_organization(pool, *org, name);
    } catch (const std::exception& e) {
        std::cerr << "warning: could not mirror the organization locally: " << display_chain(e)
                  << std::endl;
    }
    try {
        identity::person_caches_switch(pool, *org, user.id);
    } catch (const std::exception& e) {
        log::get("halvo_lib")
            ->warn("identity: clearing the previous person's caches failed: {}", display_chain(e));
    }
    return local;
}

}  // namespace halvo::spaces
