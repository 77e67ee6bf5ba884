// Command bodies: each failure answers the outermost message of its error alone.
#include "auth/commands.hpp"

#include <nlohmann/json.hpp>

#include "auth/login.hpp"
#include "auth/org.hpp"
#include "context/app_context.hpp"
#include "db/app_state.hpp"
#include "dispatch/args.hpp"
#include "dispatch/error_text.hpp"
#include "identity/identity.hpp"

namespace halvo::auth::cmd {

std::string login(dispatch::Call& c) {
    auto ops = default_login_ops(c.context().cloud_session.need(c));
    // The organisation's person caches follow the person, through the interactive pool.
    auto* ctx = context::of(c.app());
    if (auto state = ctx ? ctx->index.get() : nullptr)
        ops.person_caches = [state](const std::string& org, const std::string& user) {
            identity::person_caches_switch(state->pool, org, user);
        };
    auto user = auth::login(ops);
    nlohmann::ordered_json out;
    out["id"] = user.id;
    out["email"] = user.email;
    out["first_name"] = user.first_name ? nlohmann::ordered_json(*user.first_name) : nullptr;
    out["last_name"] = user.last_name ? nlohmann::ordered_json(*user.last_name) : nullptr;
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string switch_organization(dispatch::Call& c) {
    auto org = dispatch::json_field<std::string>(c, "workosOrgId");
    rescope_session_to_org(org);
    return dispatch::kJsonNull;
}

}  // namespace halvo::auth::cmd

namespace halvo::auth {

void register_commands(dispatch::Registry& registry) {
    registry.add("login", &cmd::login);
    registry.add("switch_organization", &cmd::switch_organization);
    registry.add("current_session", &cmd::current_session);
    registry.add("circle_ws_token", &cmd::circle_ws_token);
}

}  // namespace halvo::auth
