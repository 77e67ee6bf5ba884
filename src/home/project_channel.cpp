// The project channel binding and its lookups.
#include "home/project_channel.hpp"

#include "cloud/session.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/text.hpp"

namespace halvo::home {
namespace {

// The organisation of a workspace; nothing for an unknown workspace or one without organisation.
std::optional<std::string> workspace_workos_org_id(const db::Pool& pool, const Uuid& workspace_id) {
    auto row = pool.query_opt(
        "select o.workos_org_id from workspaces w join organizations o on o.id = "
        "w.organization_id where w.id = $1",
        {workspace_id});
    if (!row) return std::nullopt;
    return row->opt_text("workos_org_id");
}

[[noreturn]] void fail_conflict(const std::string& name, const std::string& other_name) {
    throw Error("projects " + name + " and " + other_name + " both resolve to the same channel");
}

}  // namespace

std::optional<Uuid> project_channel_id(const db::Pool& pool, const Uuid& home_project_id) {
    auto row =
        pool.query_opt("select channel_id from home_projects where id = $1", {home_project_id});
    if (!row) return std::nullopt;
    return row->opt_uuid("channel_id");
}

std::optional<std::pair<Uuid, std::string>> other_project_on_channel(const db::Pool& pool,
                                                                     const Uuid& home_project_id,
                                                                     const Uuid& channel_id) {
    auto rows = pool.query("select id, name from home_projects where channel_id = $2 and id <> $1",
                           {home_project_id, channel_id});
    if (rows.empty()) return std::nullopt;
    return std::pair{rows[0].uuid("id"), rows[0].text("name")};
}

bool is_channel_uq_violation(const std::exception& e) {
    auto* db = dynamic_cast<const db::DbError*>(&e);
    return db && db->constraint() == "home_projects_channel_uq";
}

CachedChannel bind_project_channel(const db::Pool& pool, const Uuid& home_project_id,
                                   bool heal_on_conflict) {
    // Renaming a project to free its channel is not done here yet: a holder fails either way.
    (void)heal_on_conflict;
    auto project = pool.query_one(
        "select project_uid, name, visibility, workspace_id from home_projects where id = $1",
        {home_project_id});
    const auto name = project.text("name");

    // A workspace of another organisation must not mint its channel through this session.
    if (auto ws_org = workspace_workos_org_id(pool, project.uuid("workspace_id"))) {
        auto current = cloud::current_org_id();
        if (!current || *current != *ws_org)
            throw Error("project " + name +
                        " belongs to another org's workspace — not minting its channel through "
                        "the active session");
    }

    auto channel =
        ensure_project_channel(pool, project.text("project_uid"), name, project.text("visibility"));
    std::optional<std::string> identity;
    if (channel.project_uid) {
        auto trimmed = std::string(text::trim(*channel.project_uid));
        if (!trimmed.empty()) identity = std::move(trimmed);
    }

    // A project that holds the channel under another identity gives it up; it heals later
    // through its own uid.
    if (identity) {
        auto released = pool.query(
            "update home_projects set channel_id = null where channel_id = $2 and id <> $1 and "
            "project_uid is distinct from $3 returning id, name",
            {home_project_id, channel.id, *identity});
        if (!released.empty())
            log::get("halvo_lib::home")
                ->warn(
                    "home: released channel {} from project {} ({}) — its identity does not "
                    "match the channel's ({}); it re-heals via its own uid",
                    channel.id.hyphenated(), released[0].text("name"),
                    released[0].uuid("id").hyphenated(), *identity);
    }

    if (auto holder = other_project_on_channel(pool, home_project_id, channel.id))
        fail_conflict(name, holder->second);
    try {
        pool.execute(
            "update home_projects set channel_id = $2 where id = $1 and channel_id is distinct "
            "from $2",
            {home_project_id, channel.id});
    } catch (const db::DbError& e) {
        if (!is_channel_uq_violation(e)) throw;
        // Another binding won the race for the channel.
        if (auto holder = other_project_on_channel(pool, home_project_id, channel.id))
            fail_conflict(name, holder->second);
        throw;
    }
    return channel;
}

CachedChannel project_channel_ensure(const db::AppState& state, const Uuid& home_project_id) {
    return bind_project_channel(state.pool, home_project_id, true);
}

}  // namespace halvo::home
