// The project channel command bodies over the interactive pool; a failure answers its outermost
// message alone.
#include "channels/commands.hpp"

#include "channels/project_channel.hpp"
#include "context/app_context.hpp"
#include "db/app_state.hpp"
#include "dispatch/args.hpp"

namespace halvo::channels::cmd {

std::string project_channel_ensure(dispatch::Call& c) {
    auto home_project_id = dispatch::json_field<Uuid>(c, "homeProjectId");
    auto state = c.context().index.need(c);
    return rec::write(channels::project_channel_ensure(c.context().cloud_session.need(c), *state,
                                                       home_project_id));
}

}  // namespace halvo::channels::cmd

namespace halvo::channels {

void register_commands(dispatch::Registry& registry) {
    registry.add("project_channel_ensure", &cmd::project_channel_ensure);
}

}  // namespace halvo::channels
