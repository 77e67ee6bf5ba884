// Command bodies over the interactive pool; a failure answers its outermost message alone.
#include "identity/commands.hpp"

#include "context/app_context.hpp"
#include "db/app_state.hpp"
#include "dispatch/args.hpp"
#include "dispatch/error_text.hpp"
#include "identity/identity.hpp"

namespace halvo::identity::cmd {

std::string current_identity(dispatch::Call& c) {
    auto state = c.context().index.need(c);
    auto user = local_identity(state->pool);
    if (!user) return dispatch::kJsonNull;
    return rec::write(*user);
}

std::string get_or_create_identity(dispatch::Call& c) {
    auto name = dispatch::json_field<std::string>(c, "name");
    auto email = dispatch::json_field<std::string>(c, "email");
    auto state = c.context().index.need(c);
    return rec::write(identity::get_or_create_identity(state->pool, name, email));
}

}  // namespace halvo::identity::cmd

namespace halvo::identity {

void register_commands(dispatch::Registry& registry) {
    registry.add("current_identity", &cmd::current_identity);
    registry.add("get_or_create_identity", &cmd::get_or_create_identity);
}

}  // namespace halvo::identity
