// The session commands: who is signed in, and the access token that circle windows connect with.
#include "auth/commands.hpp"

#include "cloud/session.hpp"
#include "context/app_context.hpp"
#include "core/record.hpp"
#include "core/runtime.hpp"
#include "dispatch/args.hpp"
#include "dispatch/error_text.hpp"
#include "session/session.hpp"
#include "session/store.hpp"

namespace halvo::auth {

using namespace halvo::dispatch;

// The user part of the stored session; the tokens never leave the back end.
struct SessionUser {
    std::string id;
    std::string email;
    std::optional<std::string> first_name;
    std::optional<std::string> last_name;
};
HALVO_RECORD(SessionUser, HALVO_F("id", id), HALVO_F("email", email),
             HALVO_F("first_name", first_name), HALVO_F("last_name", last_name))

namespace cmd {

namespace {

std::optional<session::Session> load_pinned_session() {
    return session::session_store(session::read_active_org())->load();
}

}  // namespace

std::string current_session(Call&) {
    // The store may be a credential vault or a file: keep its access off the worker threads.
    auto loaded = rt::spawn_blocking(load_pinned_session).get();
    if (!loaded) return kJsonNull;
    const auto& u = loaded->user;
    return rec::write(SessionUser{u.id, u.email, u.first_name, u.last_name});
}

std::string circle_ws_token(Call& c) {
    auto refresh = json_field<bool>(c, "refresh");
    if (refresh) return json_string(cloud::fresh_access_token(*c.context().cloud_session.need(c)));
    std::optional<session::Session> loaded;
    try {
        loaded = load_pinned_session();
    } catch (const std::exception& e) {
        throw Error("auth: " + error_message(e));
    }
    if (!loaded) throw Error("auth: no session");
    return json_string(loaded->access_token);
}

}  // namespace cmd
}  // namespace halvo::auth
