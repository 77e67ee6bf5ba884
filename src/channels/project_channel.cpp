// The project channel binding and its lookups: the organisation guard, the ensure step, the
// release, the bind, the heal by rename and the adoption of the channel's identity.
#include "channels/project_channel.hpp"

#include "cloud/session.hpp"
#include "core/best_effort.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "home/folder_names.hpp"
#include "spaces/workspaces.hpp"
#include "wiki/project_anchor.hpp"
#include "wiki/project_folder.hpp"

namespace halvo::channels {
namespace {

// Takes the channel's identity over from the project's old one, and re-stamps the project's
// folder when it carried the old identity. Failures are logged, never thrown.
void adopt_channel_identity(const std::shared_ptr<cloud::SessionAccess>& access,
                            const db::Pool& pool, const Uuid& home_project_id,
                            const std::string& identity, bool space_anchored) {
    auto lg = log::get("halvo_lib::home");
    auto failed = [&](const std::exception& e) {
        lg->warn("home: adopting identity {} for {} failed: {}", identity,
                 home_project_id.hyphenated(), display_chain(e));
    };
    std::string old_identity;
    try {
        auto row = pool.query_opt(
            "select project_uid from home_projects where id = $1 and project_uid is distinct "
            "from $2",
            {home_project_id, identity});
        if (!row) return;  // already carries it
        old_identity = row->text("project_uid");
    } catch (const std::exception& e) {
        return failed(e);
    }

    // The folder is found while the row still carries the old identity. Without a Space the
    // channel is anchored to, finding it would mean binding again: nothing is re-anchored then.
    std::optional<wiki::HomeProjectFolder> folder;
    if (space_anchored) {
        try {
            auto found = wiki::home_project_folder(pool, storage_services(access), home_project_id);
            if (anchor_matches(found.path, old_identity)) folder = std::move(found);
        } catch (const std::exception&) {
            log_best_effort_failure("halvo_lib::home", "finding the home project's folder");
        }
    }

    try {
        auto changed = pool.execute(
            "update home_projects set project_uid = $2 where id = $1 and project_uid is distinct "
            "from $2 and not exists (select 1 from home_projects o where o.project_uid = $2 and "
            "o.id <> $1 and o.workspace_id = home_projects.workspace_id)",
            {home_project_id, identity});
        if (changed == 0) return;  // another project of the workspace carries it
    } catch (const std::exception& e) {
        return failed(e);
    }
    lg->info("home: project {} adopted the cloud identity {} (was {})",
             home_project_id.hyphenated(), identity, old_identity);
    if (!folder) return;
    std::pair<std::string, std::string> uid_and_name;
    try {
        uid_and_name = wiki::home_project_uid_and_name(pool, home_project_id);
    } catch (const std::exception&) {
        return;
    }
    try {
        wiki::write_project_anchor(folder->path, uid_and_name.first, uid_and_name.second);
    } catch (const std::exception& e) {
        log::get("halvo_lib::wiki")
            ->warn("could not anchor {} for {}: {}", folder->name, home_project_id.hyphenated(),
                   display_chain(e));
    }
    wiki::cache_folder_slug(pool, home_project_id, folder->name);
}

// Renames the project to the first free numbered name and binds it again without healing, so
// that it opens a channel of its own; the old name comes back when that binding fails.
CachedChannel heal_by_rename(const std::shared_ptr<cloud::SessionAccess>& access,
                             const db::Pool& pool, const Uuid& home_project_id) {
    auto row = pool.query_one("select workspace_id, name from home_projects where id = $1",
                              {home_project_id});
    const auto workspace_id = row.uuid("workspace_id");
    const auto old_name = row.text("name");
    const auto base = base_of_numbered_name(old_name);
    std::optional<std::string> free_name;
    for (int n = 2; n <= 999 && !free_name; ++n) {
        auto candidate = home::project_folder_slug(base + "-" + std::to_string(n));
        if (!pool.query_opt("select id from home_projects where workspace_id = $1 and name = $2",
                            {workspace_id, candidate}))
            free_name = std::move(candidate);
    }
    if (!free_name) throw Error("no free name left for " + old_name + " in this workspace");
    pool.execute("update home_projects set name = $2 where id = $1", {home_project_id, *free_name});
    try {
        return bind_project_channel(access, pool, home_project_id, false);
    } catch (const std::exception&) {
        try {
            pool.execute("update home_projects set name = $2 where id = $1",
                         {home_project_id, old_name});
        } catch (const std::exception& restore) {
            log::get("halvo_lib")
                ->warn("home: restoring {} after a failed heal failed: {}", old_name,
                       display_chain(restore));
        }
        throw;
    }
}

// Another project holds the channel: fail, or rename this one and bind it again.
CachedChannel on_conflict(const std::shared_ptr<cloud::SessionAccess>& access, const db::Pool& pool,
                          const Uuid& home_project_id, const std::string& name,
                          const Uuid& channel_id, const std::pair<Uuid, std::string>& holder,
                          bool heal_on_conflict) {
    if (!heal_on_conflict)
        throw Error("projects " + name + " and " + holder.second +
                    " both resolve to the same channel");
    log::get("halvo_lib")
        ->warn(
            "home: {} ({}) lost channel {} to {} ({}) — renaming it and opening a channel of its "
            "own",
            name, home_project_id.hyphenated(), channel_id.hyphenated(), holder.second,
            holder.first.hyphenated());
    return heal_by_rename(access, pool, home_project_id);
}

}  // namespace

std::string base_of_numbered_name(const std::string& name) {
    auto dash = name.rfind('-');
    if (dash == std::string::npos || dash == 0) return name;
    for (std::size_t i = dash + 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return name;
    return name.substr(0, dash);
}

bool anchor_matches(const std::filesystem::path& folder, const std::string& identity) {
    auto anchor = wiki::read_project_anchor(folder);
    return anchor && anchor->project_uid == identity;
}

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

spaces::StorageServices storage_services(std::shared_ptr<cloud::SessionAccess> access) {
    spaces::StorageServices storage;
    storage.bind_project_channel = [access](const db::Pool& pool, const Uuid& home_project_id) {
        if (!access) throw Error("auth: no session");
        return bind_project_channel(access, pool, home_project_id, true).id;
    };
    return storage;
}

CachedChannel bind_project_channel(const std::shared_ptr<cloud::SessionAccess>& access,
                                   const db::Pool& pool, const Uuid& home_project_id,
                                   bool heal_on_conflict) {
    auto row = pool.query_opt(
        "select project_uid, name, visibility, workspace_id from home_projects where id = $1",
        {home_project_id});
    if (!row) throw db::no_rows_error();
    const auto& project = *row;
    const auto name = project.text("name");

    // A workspace of another organisation must not mint its channel through this session.
    if (auto ws_org = spaces::workspace_workos_org_id(pool, project.uuid("workspace_id"))) {
        auto current = cloud::current_org_id(*access);
        if (!current || *current != *ws_org)
            throw Error("project " + name +
                        " belongs to another org's workspace — not minting its channel through "
                        "the active session");
    }

    auto channel = ensure_project_channel(*access, pool, project.text("project_uid"), name,
                                          project.text("visibility"));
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
        return on_conflict(access, pool, home_project_id, name, channel.id, *holder,
                           heal_on_conflict);
    try {
        pool.execute(
            "update home_projects set channel_id = $2 where id = $1 and channel_id is distinct "
            "from $2",
            {home_project_id, channel.id});
    } catch (const db::DbError& e) {
        if (!is_channel_uq_violation(e)) throw;
        // Another binding won the race for the channel.
        if (auto holder = other_project_on_channel(pool, home_project_id, channel.id))
            return on_conflict(access, pool, home_project_id, name, channel.id, *holder,
                               heal_on_conflict);
        throw;
    }

    if (identity) {
        const bool anchored =
            channel.space_project_id && Uuid::parse(*channel.space_project_id).has_value();
        adopt_channel_identity(access, pool, home_project_id, *identity, anchored);
    }
    return channel;
}

CachedChannel project_channel_ensure(const std::shared_ptr<cloud::SessionAccess>& access,
                                     const db::AppState& state, const Uuid& home_project_id) {
    return bind_project_channel(access, state.pool, home_project_id, true);
}

}  // namespace halvo::channels
