// The project channel id and project agent activation steps: thin runs of the channel binding and
// the agent activation, with the activation's failure logged and the windows told.
#include "channels/project_steps.hpp"

#include "channels/project_channel.hpp"
#include "context/app_context.hpp"
#include "core/best_effort.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "project_agents/project_agent.hpp"

namespace halvo::channels {

Uuid ensure_project_channel_id(const std::shared_ptr<cloud::SessionAccess>& access,
                               const db::AppState& state, const Uuid& home_project_id) {
    if (auto bound = channels::project_channel_id(state, home_project_id)) return *bound;
    return channels::project_channel_ensure(access, state, home_project_id).id;
}

void activate_project_agent_and_notify(const shell::AppHandle& app, const db::AppState& state,
                                       const Uuid& home_project_id) {
    try {
        // A launch does not announce the agent.
        auto* ctx = context::of(app);
        auto access = ctx ? ctx->cloud_session.get() : nullptr;
        if (!access) throw Error("auth: no session");
        project_agents::activate_project_agent(
            *access, state, spaces::services_or_none(ctx->storage.get()), home_project_id, false);
    } catch (const std::exception& e) {
        log::get("halvo_lib")
            ->warn("project agent activate for {} failed, will heal: {}",
                   home_project_id.hyphenated(), display_chain(e));
    }
    try {
        app.emit("project-agent://changed", "null");
    } catch (const std::exception&) {
        // The front end refreshes on its next look.
        log_best_effort_failure("halvo_lib", "emitting project-agent://changed");
    }
}

}  // namespace halvo::channels
