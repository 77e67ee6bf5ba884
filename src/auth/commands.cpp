// Command bodies: each failure answers the outermost message of its error alone.
#include "auth/commands.hpp"

#include <nlohmann/json.hpp>

#include "auth/login.hpp"
#include "auth/org.hpp"
#include "dispatch/args.hpp"
#include "dispatch/error_text.hpp"

namespace halvo::auth::cmd {

std::string login(dispatch::Call&) {
    auto user = auth::login();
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
