// The one place that calls every module's register_commands.
#include "app/commands.hpp"

#include "auth/commands.hpp"
#include "channels/commands.hpp"
#include "dispatch/commands/routes.hpp"
#include "identity/commands.hpp"
#include "updates/commands.hpp"

namespace halvo::app {

void register_all_commands(dispatch::Registry& registry) {
    dispatch::cmd::register_commands(registry);
    auth::register_commands(registry);
    identity::register_commands(registry);
    channels::register_commands(registry);
    updates::register_commands(registry);
}

dispatch::Table command_table() {
    dispatch::Registry registry;
    register_all_commands(registry);
    return registry.freeze();
}

}  // namespace halvo::app
