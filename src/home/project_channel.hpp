// A home project's binding to its cloud project channel: the bound channel id, the binding itself
// (ask the cloud, cache, release the channel from a project of another identity, bind), and the
// body of the command `project_channel_ensure`.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "core/ids.hpp"
#include "db/app_state.hpp"
#include "db/pool.hpp"
#include "home/channel_cache.hpp"

namespace halvo::home {

// `project_channel_id`: the bound channel, or nothing when the row is missing or unbound. Throws
// the database error.
std::optional<Uuid> project_channel_id(const db::Pool& pool, const Uuid& home_project_id);
inline std::optional<Uuid> project_channel_id(const db::AppState& state,
                                              const Uuid& home_project_id) {
    return project_channel_id(state.pool, home_project_id);
}

// `other_project_on_channel`: another home project (id, name) holding the channel.
std::optional<std::pair<Uuid, std::string>> other_project_on_channel(const db::Pool& pool,
                                                                     const Uuid& home_project_id,
                                                                     const Uuid& channel_id);

// `is_channel_uq_violation`: the server refused a statement under `home_projects_channel_uq`.
bool is_channel_uq_violation(const std::exception& e);

// `bind_project_channel`: makes the binding hold and returns the channel as the ensure step cached
// it. Refuses a project of another organisation's workspace before any cloud call, and fails with
// "projects {} and {} both resolve to the same channel" while another project holds the channel.
// Throws the text of the failing step.
CachedChannel bind_project_channel(const db::Pool& pool, const Uuid& home_project_id,
                                   bool heal_on_conflict);

// `project_channel_ensure`: the binding with healing asked for.
CachedChannel project_channel_ensure(const db::AppState& state, const Uuid& home_project_id);

}  // namespace halvo::home
