// Commands over the local index's upkeep: the storage breakdown and a maintenance pass now.
#include "maintenance/commands.hpp"

#include <nlohmann/json.hpp>

#include "context/app_context.hpp"
#include "db/app_state.hpp"
#include "dispatch/args.hpp"
#include "maintenance/document_uploads.hpp"
#include "maintenance/storage.hpp"

namespace halvo::maintenance::cmd {

using namespace halvo::dispatch;

std::string storage_breakdown(Call& c) {
    auto state = c.context().index.need(c);
    return maintenance::to_json(maintenance::storage_breakdown(state->pool));
}

std::string storage_run_maintenance(Call& c) {
    auto state = c.context().index.need(c);
    return maintenance::to_json(maintenance::storage_run_maintenance(
        state->pool, maintenance::document_upload_store(c.context().storage.get()).get()));
}

}  // namespace halvo::maintenance::cmd

namespace halvo::maintenance {

void register_commands(dispatch::Registry& registry) {
    registry.add("storage_breakdown", &cmd::storage_breakdown);
    registry.add("storage_run_maintenance", &cmd::storage_run_maintenance);
}

}  // namespace halvo::maintenance
