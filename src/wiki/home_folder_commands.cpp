// The front-end command over a home project's folder: its full path on this machine, never
// creating it.
#include "context/app_context.hpp"
#include "db/app_state.hpp"
#include "dispatch/args.hpp"
#include "dispatch/error_text.hpp"
#include "wiki/commands.hpp"
#include "wiki/project_folder.hpp"

namespace halvo::wiki {
namespace {

std::string channel_home_project_folder(dispatch::Call& c) {
    auto home_project = dispatch::json_field<Uuid>(c, "homeProjectId");
    auto state = c.context().index.need(c);
    return dispatch::json_string(
        home_project_dir(state->pool, spaces::services_or_none(c.context().storage.get()),
                         home_project)
            .string());
}

}  // namespace

void register_home_folder_commands(dispatch::Registry& registry) {
    registry.add("channel_home_project_folder", &channel_home_project_folder);
}

}  // namespace halvo::wiki
