// The home project storage resolver: the storage Space of a home project on this machine, brought
// about through the cloud services installed at start-up, and the Personal Space as storage.
#include "spaces/storage.hpp"

#include "cloud/error.hpp"
#include "core/best_effort.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "git/pins.hpp"
#include "identity/identity.hpp"
#include "spaces/personal.hpp"
#include "spaces/workspaces.hpp"

namespace halvo::spaces {
namespace {

std::shared_ptr<spdlog::logger> logger() {
    return log::get("halvo_lib::channels");
}

Error no_access(const std::string& name) {
    return Error("You no longer have access to \"" + name + "\". Your local files are untouched.");
}
Error not_ready(const std::string& name) {
    return Error(
        "Storage for \"" + name +
        "\" isn't ready yet. Kaddis couldn't finish setting it up. Try again in a moment.");
}
Error nothing_anchored(const std::string& name) {
    return Error("Storage for \"" + name + "\" has no space anchored yet. Try again in a moment.");
}
Error not_set_up(const std::string& name) {
    return Error("Storage for \"" + name +
                 "\" couldn't be set up on this machine. Check your connection and try again.");
}
Error not_available(const std::string& name) {
    return Error("Storage for \"" + name +
                 "\" isn't available on this machine yet. Try again in a moment.");
}

// True when the session store of the active organisation was read and holds no session; a store
// that cannot be read counts as signed in.
bool signed_out() {
    try {
        return !identity::load_current_session();
    } catch (const std::exception&) {
        return false;
    }
}

// The HTTP status of the cloud error record in a failure, when it carries one.
std::optional<std::uint16_t> cloud_error_status(const std::exception& e) {
    if (const auto* record = cloud::cloud_api_error(e)) return record->status;
    return std::nullopt;
}

// The project is marked as lost once; a failure of the mark changes nothing for the caller.
void stamp_lost(const db::Pool& pool, const Uuid& home_project_id) {
    try {
        pool.execute(
            "update home_projects set access_lost_at = now() where id = $1 and access_lost_at is "
            "null",
            {home_project_id});
    } catch (const std::exception&) {
        log_best_effort_failure("halvo_lib::spaces", "marking the project as lost");
    }
}

ProjectStorage storage_of(const Workspace& workspace, const Project& space) {
    return ProjectStorage{space_folder(workspace, space), space.id, space.name};
}

std::optional<Project> try_project(const db::Pool& pool, const Uuid& id) {
    try {
        return project_by_id(pool, id);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Whether the signed-in person may see a home project that has no cloud channel.
bool channelless_project_visible(const db::Pool& pool, const StorageServices& services,
                                 const Uuid& id) {
    auto row = pool.query_opt("select channel_id from home_projects where id = $1", {id});
    if (!row) return false;
    if (!row->is_null("channel_id")) return true;
    const auto& visible = services.visible_home_projects;
    if (!visible) return false;
    for (const auto& seen : visible(pool, {id}))
        if (seen == id) return true;
    return false;
}

}  // namespace

const StorageServices& services_or_none(const std::shared_ptr<StorageServices>& services) {
    static const StorageServices none;
    return services ? *services : none;
}

std::optional<Uuid> anchored_space_of_channel(const db::Pool& pool, const Uuid& channel_id) {
    auto row =
        pool.query_opt("select space_project_id from channel_cache where id = $1", {channel_id});
    if (!row) return std::nullopt;
    auto text = row->opt_text("space_project_id");
    if (!text) return std::nullopt;
    return Uuid::parse(*text);
}

ProjectStorage resolve_home_project_storage(const db::Pool& pool, const StorageServices& services,
                                            const Uuid& home_project_id) {
    auto home = pool.query_opt(
        "select workspace_id, channel_id, name, access_lost_at is not null as lost from "
        "home_projects where id = $1",
        {home_project_id});
    if (!home) throw db::no_rows_error();
    const Uuid workspace_id = home->uuid("workspace_id");
    const std::optional<Uuid> channel_id = home->opt_uuid("channel_id");
    const std::string name = home->text("name");
    if (home->boolean("lost")) throw no_access(name);

    if (!channel_id && identity::load_current_session() &&
        !channelless_project_visible(pool, services, home_project_id))
        throw no_access(name);

    // An anchored Space already here needs neither a session nor the cloud.
    if (channel_id) {
        if (auto anchored = anchored_space_of_channel(pool, *channel_id)) {
            if (auto space = try_project(pool, *anchored))
                return storage_of(workspace_by_id(pool, workspace_id), *space);
        }
    }

    if (signed_out()) return personal_space_storage(pool, workspace_id);

    Uuid channel;
    if (channel_id && anchored_space_of_channel(pool, *channel_id)) {
        channel = *channel_id;
    } else {
        try {
            const auto& bind = services.bind_project_channel;
            if (!bind) throw Error("project channels are not available on this machine");
            channel = bind(pool, home_project_id);
        } catch (const std::exception& e) {
            logger()->warn("storage for {} ({}) is not ready: {}", name,
                           home_project_id.hyphenated(), display_chain(e));
            if (cloud_error_status(e) == std::uint16_t{403}) {
                stamp_lost(pool, home_project_id);
                throw no_access(name);
            }
            throw not_ready(name);
        }
    }

    auto anchored = anchored_space_of_channel(pool, channel);
    if (!anchored) throw nothing_anchored(name);

    if (!try_project(pool, *anchored)) {
        bool listed = false;
        try {
            const auto& refresh = services.refresh_space_roster;
            if (!refresh) throw Error("the Space roster is not available on this machine");
            listed = refresh(pool, anchored->hyphenated(), workspace_id);
        } catch (const std::exception& e) {
            logger()->warn("materializing storage for {} ({}) failed: {}", name,
                           home_project_id.hyphenated(), display_chain(e));
            throw not_set_up(name);
        }
        if (!listed) {
            stamp_lost(pool, home_project_id);
            throw no_access(name);
        }
    }
    auto space = try_project(pool, *anchored);
    if (!space) throw not_available(name);
    return storage_of(workspace_by_id(pool, workspace_id), *space);
}

ProjectStorage personal_space_storage(const db::Pool& pool, const Uuid& workspace_id) {
    auto workspace = workspace_by_id(pool, workspace_id);
    try {
        if (auto own = find_personal_space(pool, workspace_id)) return storage_of(workspace, *own);
    } catch (const std::exception&) {
        // Counts as finding nothing; the steps below read the session again.
        log_best_effort_failure("halvo_lib::spaces", "finding the personal Space");
    }
    auto person = identity::load_current_session();
    // Another person's Personal must never be handed out as this one's: signed out, a single
    // owner's Personal is the only one it can be; signed in, any other owner makes it unclear.
    auto others = pool.query_one(
        "select count(distinct owner_workos_user_id) as n from projects where workspace_id = $1 "
        "and owner_workos_user_id is distinct from $2",
        {workspace_id, person});
    if (others.int64("n") > (person ? 0 : 1)) throw Error("sign in to use your Personal space");

    auto folder = std::filesystem::path(workspace.root_path) / "personal";
    std::filesystem::create_directories(folder);
    git::set_repo_config_pins(folder);
    auto row = pool.query_one(
        std::string("insert into projects (workspace_id, name, slug) values ($1, 'Personal', "
                    "'personal') on conflict (workspace_id, slug) do update set name = "
                    "excluded.name returning ") +
            kProjectColumns,
        {workspace_id});
    return storage_of(workspace, project_from_row(row));
}

}  // namespace halvo::spaces
