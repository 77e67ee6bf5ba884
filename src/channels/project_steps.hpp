// Home project steps shared by commands of several subsystems: the id of the project's cloud
// channel (bound on first need), and the activation of its agent with the front end told.
#pragma once

#include "cloud/session.hpp"
#include "core/ids.hpp"
#include "db/app_state.hpp"
#include "shell/shell.hpp"

namespace halvo::channels {

// `ensure_project_channel_id`: the bound channel; an unbound (or missing) project goes through the
// binding of `project_channel_ensure`. Throws the failing step's error unchanged.
Uuid ensure_project_channel_id(const std::shared_ptr<cloud::SessionAccess>& access,
                               const db::AppState& state, const Uuid& home_project_id);

// `activate_project_agent_and_notify`: activates the project's agent; a failure is only logged
// ("will heal"); "project-agent://changed" goes to every window in every case. Never fails.
void activate_project_agent_and_notify(const shell::AppHandle& app, const db::AppState& state,
                                       const Uuid& home_project_id);

}  // namespace halvo::channels
