// A home project's agent: the cloud key it is addressed by, the `project_agent_cache` row (read,
// ensured, mirrored from the cloud's record) and the activation, local first and then the cloud.
#pragma once

#include <optional>
#include <string>

#include "cloud/session.hpp"
#include "core/ids.hpp"
#include "db/app_state.hpp"
#include "db/pool.hpp"
#include "records/project_agent.hpp"
#include "spaces/storage.hpp"

namespace halvo::project_agents {

// The cloud key of a home project's agent.
struct ProjectAgentSpace {
    std::string project_uid;
    std::string name;
    Uuid space_project_id;
    // The Space's `projects` row exists and carries a `space_kind`.
    bool registered = false;
};

// `project_agent_space`: the project's storage Space (`resolve_home_project_storage`) and
// identity. Throws the resolver's or the database's error.
ProjectAgentSpace project_agent_space(const db::Pool& pool,
                                      const spaces::StorageServices& storage_services,
                                      const Uuid& home_project_id);

// `org_agent_defaults`: engine, model, mode and effort of the cached organisation policy.
struct AgentDefaults {
    std::optional<std::string> engine, model, mode, effort;
};
AgentDefaults org_agent_defaults();

// `project_agent_row`: the row, or nothing. Throws the database error.
std::optional<records::ProjectAgentConfig> project_agent_row(const db::Pool& pool,
                                                             const Uuid& home_project_id);

// `upsert_project_agent`: the row, inserted first with the project name and the organisation's
// defaults when there is none; an existing row is never changed. Throws the database error, or
// "project agent cache row vanished".
records::ProjectAgentConfig upsert_project_agent(const db::Pool& pool, const Uuid& home_project_id,
                                                 const std::string& project_name);

// `mirror_project_agent`: the cloud's record written over the row, never lowering `activated` and
// never touching `setup_thread_id`. Throws the database error.
void mirror_project_agent(const db::Pool& pool, const Uuid& home_project_id,
                          const std::string& space_project_id, const std::string& project_name,
                          const records::CloudProjectAgent& agent);

// `activate_project_agent`: the row ensured and marked activated (only a row not yet activated
// changes), then, for a registered Space, POST ".../activate" with `announce` and the answer
// mirrored. Returns the row afterwards; throws the failing step's error, leaving earlier steps
// done (a failed cloud call leaves the row activated, to be healed by a later call).
records::ProjectAgentConfig activate_project_agent(cloud::SessionAccess& access,
                                                   const db::Pool& pool,
                                                   const spaces::StorageServices& storage_services,
                                                   const Uuid& home_project_id, bool announce);
inline records::ProjectAgentConfig activate_project_agent(
    cloud::SessionAccess& access, const db::AppState& state,
    const spaces::StorageServices& storage_services, const Uuid& home_project_id,
    bool announce = false) {
    return activate_project_agent(access, state.pool, storage_services, home_project_id, announce);
}

}  // namespace halvo::project_agents
