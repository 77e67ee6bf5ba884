// A home project's binding to its cloud project channel: the bound channel id, the binding itself
// (ask the cloud, cache, release the channel from a project of another identity, bind), and the
// body of the command `project_channel_ensure`.
#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "channels/channel_cache.hpp"
#include "cloud/session.hpp"
#include "core/ids.hpp"
#include "db/app_state.hpp"
#include "db/pool.hpp"
#include "spaces/storage.hpp"

namespace halvo::channels {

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

// `anchor_matches`: the folder's anchor names exactly this identity.
bool anchor_matches(const std::filesystem::path& folder, const std::string& identity);

// The name a heal numbers from: "design-3" gives "design", as do "design" and "design-"; a name
// whose part before its last "-" is empty ("-7"), or whose part after it is not all digits, is
// kept whole.
std::string base_of_numbered_name(const std::string& name);

// `bind_project_channel`: makes the binding hold and returns the channel as the ensure step cached
// it. Refuses a project of another organisation's workspace before any cloud call. When another
// project still holds the channel: without healing, "projects {} and {} both resolve to the same
// channel"; with healing, the project takes the first free name "<base>-<n>" (n from 2 to 999,
// else "no free name left for {} in this workspace") and is bound again without healing, its old
// name restored when that fails. A project whose identity differs from the channel's takes the
// channel's, unless another project of its workspace carries it; its folder's anchor follows.
// Throws the text of the failing step.
CachedChannel bind_project_channel(const std::shared_ptr<cloud::SessionAccess>& access,
                                   const db::Pool& pool, const Uuid& home_project_id,
                                   bool heal_on_conflict);

// What storage resolution asks of the project channels: a home project that has no channel yet is
// bound first (with healing). App keeps one in the application context.
spaces::StorageServices storage_services(std::shared_ptr<cloud::SessionAccess> access);

// `project_channel_ensure`: the binding with healing asked for.
CachedChannel project_channel_ensure(const std::shared_ptr<cloud::SessionAccess>& access,
                                     const db::AppState& state, const Uuid& home_project_id);

}  // namespace halvo::channels
