// The preview token command: a token for a project's HTML pages under the preview scheme.
#include "schemes/commands.hpp"

#include <nlohmann/json.hpp>

#include "context/app_context.hpp"
#include "db/app_state.hpp"
#include "dispatch/args.hpp"
#include "schemes/db_space_directory.hpp"
#include "schemes/preview.hpp"

namespace halvo::schemes::cmd {

using namespace halvo::dispatch;

std::string preview_token(Call& c) {
    auto state = c.context().index.need(c);
    auto tokens = c.context().preview_tokens.need(c);
    auto project_id = json_field<Uuid>(c, "projectId");
    auto rel_path = json_field<std::optional<std::string>>(c, "relPath");
    DbSpaceDirectory spaces(state->pool);
    return nlohmann::json(preview_token(spaces, *tokens, project_id, rel_path)).dump();
}

}  // namespace halvo::schemes::cmd

namespace halvo::schemes {

void register_commands(dispatch::Registry& registry) {
    registry.add("preview_token", &cmd::preview_token);
}

}  // namespace halvo::schemes
