// The HTML app bridge's commands: a record session for a page, and the answer to a confirmation.
#include "app_bridge/commands.hpp"

#include "app_bridge/registries.hpp"
#include "context/app_context.hpp"
#include "dispatch/args.hpp"
#include "dispatch/error_text.hpp"

namespace halvo::app_bridge::cmd {

using namespace halvo::dispatch;

std::string artifact_record_start(Call& c) {
    auto project_id = json_field<Uuid>(c, "projectId");
    auto rel_path = json_field<std::string>(c, "relPath");
    // `start_record_session` on the application's registry.
    return json_string(c.context().record_sessions.need(c)->start(project_id, rel_path));
}

std::string artifact_confirm_result(Call& c) {
    auto request_id = json_field<std::string>(c, "requestId");
    auto ok = json_field<bool>(c, "ok");
    // `resolve_bridge_confirmation` on the application's registry.
    c.context().confirmations.need(c)->resolve(request_id, ok);
    return kJsonNull;
}

}  // namespace halvo::app_bridge::cmd

namespace halvo::app_bridge {

void register_commands(dispatch::Registry& registry) {
    registry.add("artifact_record_start", &cmd::artifact_record_start);
    registry.add("artifact_confirm_result", &cmd::artifact_confirm_result);
}

}  // namespace halvo::app_bridge
