// The project agent's cloud key, its cache row (read, ensured, mirrored) and its activation,
// local first and then the cloud.
#include "project_agents/project_agent.hpp"

#include "cloud/call.hpp"
#include "cloud/route.hpp"
#include "core/error.hpp"
#include "settings/org_policy.hpp"
#include "spaces/storage.hpp"
#include "spaces/workspaces.hpp"

namespace halvo::project_agents {
namespace {

struct ActivateBody {
    bool announce = false;
};
HALVO_RECORD(ActivateBody, HALVO_F("announce", announce))

records::ProjectAgentConfig config_of(const db::Row& r) {
    return r.record<records::ProjectAgentConfig>();
}

}  // namespace

ProjectAgentSpace project_agent_space(const db::Pool& pool,
                                      const spaces::StorageServices& storage_services,
                                      const Uuid& home_project_id) {
    ProjectAgentSpace out;
    out.space_project_id =
        spaces::resolve_home_project_storage(pool, storage_services, home_project_id).space_id;
    auto kind =
        pool.query_opt("select space_kind from projects where id = $1", {out.space_project_id});
    out.registered = kind && !kind->is_null("space_kind");
    auto project = pool.query_opt("select project_uid, name from home_projects where id = $1",
                                  {home_project_id});
    if (!project) throw db::no_rows_error();
    out.project_uid = project->text("project_uid");
    out.name = project->text("name");
    return out;
}

AgentDefaults org_agent_defaults() {
    const auto d = settings::read_policy_cache().agent_defaults;
    return {d.engine.value, d.model.value, d.mode.value, d.effort.value};
}

std::optional<records::ProjectAgentConfig> project_agent_row(const db::Pool& pool,
                                                             const Uuid& home_project_id) {
    auto row = pool.query_opt(
        "select home_project_id, name, has_avatar, default_driver, default_model, default_mode, "
        "default_effort, activated from project_agent_cache where home_project_id = $1",
        {home_project_id});
    if (!row) return std::nullopt;
    return config_of(*row);
}

records::ProjectAgentConfig upsert_project_agent(const db::Pool& pool, const Uuid& home_project_id,
                                                 const std::string& project_name) {
    if (auto row = project_agent_row(pool, home_project_id)) return *row;
    const auto d = org_agent_defaults();
    pool.execute(
        "insert into project_agent_cache (home_project_id, project_name, default_driver, "
        "default_model, default_mode, default_effort) values ($1, $2, $3, $4, $5, $6) "
        "on conflict (home_project_id) do nothing",
        {home_project_id, project_name, d.engine, d.model, d.mode, d.effort});
    auto row = project_agent_row(pool, home_project_id);
    if (!row) throw Error("project agent cache row vanished");
    return *row;
}

void mirror_project_agent(const db::Pool& pool, const Uuid& home_project_id,
                          const std::string& space_project_id, const std::string& project_name,
                          const records::CloudProjectAgent& a) {
    pool.execute(
        "insert into project_agent_cache (home_project_id, space_project_id, project_name, name, "
        "has_avatar, default_driver, default_model, default_mode, default_effort, activated) "
        "values ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) on conflict (home_project_id) do "
        "update set space_project_id = excluded.space_project_id, "
        "project_name = excluded.project_name, name = excluded.name, "
        "has_avatar = excluded.has_avatar, default_driver = excluded.default_driver, "
        "default_model = excluded.default_model, default_mode = excluded.default_mode, "
        "default_effort = excluded.default_effort, "
        // A local activation the cloud has not heard of yet stays.
        "activated = project_agent_cache.activated or excluded.activated, updated_at = now()",
        {home_project_id, space_project_id, project_name, a.name, a.has_avatar, a.default_driver,
         a.default_model, a.default_mode, a.default_effort, a.activated});
}

records::ProjectAgentConfig activate_project_agent(cloud::SessionAccess& access,
                                                   const db::Pool& pool,
                                                   const spaces::StorageServices& storage_services,
                                                   const Uuid& home_project_id, bool announce) {
    const auto space = project_agent_space(pool, storage_services, home_project_id);
    upsert_project_agent(pool, home_project_id, space.name);
    // Local first, so a project activated offline is activated here at once.
    pool.execute(
        "update project_agent_cache set activated = true, setup_thread_id = null, "
        "updated_at = now() where home_project_id = $1 and not activated",
        {home_project_id});
    if (space.registered) {
        const auto space_id = space.space_project_id.hyphenated();
        const auto route = "/project-agents/" + cloud::route_segment(space_id) +
                           "/activate?projectUid=" + cloud::query_value(space.project_uid);
        auto agent = cloud::cloud_call<records::CloudProjectAgent>(access, "POST", route,
                                                                   ActivateBody{announce});
        mirror_project_agent(pool, home_project_id, space_id, space.name, agent);
    }
    return upsert_project_agent(pool, home_project_id, space.name);
}

}  // namespace halvo::project_agents
