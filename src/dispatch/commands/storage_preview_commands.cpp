// Commands over the local index's upkeep (storage breakdown, a maintenance pass now) and the
// preview token of a project's HTML pages.
#include <nlohmann/json.hpp>

#include "db/app_state.hpp"
#include "dispatch/args.hpp"
#include "dispatch/commands/shell_commands.hpp"
#include "maintenance/document_uploads.hpp"
#include "maintenance/storage.hpp"
#include "schemes/db_space_directory.hpp"
#include "schemes/preview.hpp"

namespace halvo::dispatch::cmd {

std::string preview_token(Call& c) {
    auto state = c.state<db::AppState>("state");
    auto tokens = c.state<schemes::PreviewTokens>("tokens");
    auto project_id = json_field<Uuid>(c, "projectId");
    auto rel_path = json_field<std::optional<std::string>>(c, "relPath");
    schemes::DbSpaceDirectory spaces(state->pool);
    return nlohmann::json(schemes::preview_token(spaces, *tokens, project_id, rel_path)).dump();
}

std::string storage_breakdown(Call& c) {
    auto state = c.state<db::AppState>("state");
    return maintenance::to_json(maintenance::storage_breakdown(state->pool));
}

std::string storage_run_maintenance(Call& c) {
    auto state = c.state<db::AppState>("state");
    return maintenance::to_json(maintenance::storage_run_maintenance(
        state->pool, maintenance::document_upload_store().get()));
}

}  // namespace halvo::dispatch::cmd
