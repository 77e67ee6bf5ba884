// Command bodies over the interactive pool; a failure answers its outermost message alone.
#include "home/commands.hpp"

#include "db/app_state.hpp"
#include "dispatch/args.hpp"
#include "home/project_channel.hpp"

namespace halvo::home::cmd {

std::string project_channel_ensure(dispatch::Call& c) {
    auto home_project_id = dispatch::json_field<Uuid>(c, "homeProjectId");
    auto state = c.state<db::AppState>("state");
    return rec::write(home::project_channel_ensure(*state, home_project_id));
}

}  // namespace halvo::home::cmd
