// The account status, workspace deletion and drive commands.
#pragma once

namespace halvo::dispatch {
class Registry;
}

namespace halvo::account {

void register_commands(dispatch::Registry& registry);

}  // namespace halvo::account
