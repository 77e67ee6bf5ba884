// The one place that calls every module's register_commands.
#include "app/commands.hpp"

#include "account/commands.hpp"
#include "app_bridge/commands.hpp"
#include "auth/commands.hpp"
#include "channels/commands.hpp"
#include "cloud/commands.hpp"
#include "engines/commands.hpp"
#include "graph/commands.hpp"
#include "identity/commands.hpp"
#include "knowledge/knowledge_routine.hpp"
#include "maintenance/commands.hpp"
#include "notices/commands.hpp"
#include "schemes/commands.hpp"
#include "shell_commands/commands.hpp"
#include "signout/signout.hpp"
#include "sources/commands.hpp"
#include "spaces/commands.hpp"
#include "updates/commands.hpp"
#include "watcher/commands.hpp"
#include "wiki/asset_writes.hpp"
#include "wiki/commands.hpp"
#include "wiki_prefs/commands.hpp"

namespace halvo::app {

void register_all_commands(dispatch::Registry& registry) {
    shell_commands::register_commands(registry);
    schemes::register_commands(registry);
    maintenance::register_commands(registry);
    cloud::register_commands(registry);
    auth::register_commands(registry);
    identity::register_commands(registry);
    engines::register_commands(registry);
    channels::register_commands(registry);
    sources::register_commands(registry);
    app_bridge::register_commands(registry);
    updates::register_commands(registry);
    account::register_commands(registry);
    notices::register_commands(registry);
    spaces::register_commands(registry);
    signout::register_commands(registry);
    wiki::register_asset_commands(registry);
    wiki::register_commands(registry);
    graph::register_commands(registry);
    knowledge::register_commands(registry);
    wiki_prefs::register_commands(registry);
    watcher::register_commands(registry);
}

dispatch::Table command_table() {
    dispatch::Registry registry;
    register_all_commands(registry);
    return registry.freeze();
}

}  // namespace halvo::app
