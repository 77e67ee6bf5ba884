// Retiring a home-project folder (entries removed below the Space without following links, each
// removal committed) and converging a project's identity to the cloud's.
#include "wiki/project_retire.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "core/error.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "path_moves/moves.hpp"
#include "path_moves/steps.hpp"
#include "platform/fs.hpp"
#include "platform/fs_remove.hpp"
#include "vault/space_path.hpp"
#include "wiki/project_anchor.hpp"
#include "wiki/space_context.hpp"

namespace halvo::wiki {
namespace {

auto wiki_log() {
    return log::get("halvo_lib::wiki");
}

// What makes a folder a project folder, in the order it is stripped.
constexpr const char* kProjectEntries[] = {".agents", ".halvo", "AGENTS.md"};

}  // namespace

void retire_home_project_folder(const db::Pool& pool, const std::string& folder_rel,
                                const Uuid& space_id) {
    auto space = load_space_context(pool, space_id);
    auto identity = require_local_identity(pool);
    // The path comes from the caller's rows; it must stay inside the Space, and it is never the
    // Space itself (whose own `.halvo` is not a project's).
    const auto rel = vault::normalize_rel_path(folder_rel);
    if (rel.empty()) throw Error("invalid path: " + text::debug_quoted(folder_rel));

    platform::UniqueFd root(::open(space.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root) return;
    // Opened below the Space without following a link: a folder that is not there, or that only
    // a link leads to, has nothing of this Space's to strip.
    auto folder = platform::open_beneath(root.get(), rel, O_RDONLY | O_DIRECTORY);
    if (!folder) return;

    const path_moves::MoveContext ctx{pool, space.workspace, space.space, identity, nullptr};
    for (const char* entry : kProjectEntries) {
        const std::string path = rel + "/" + entry;
        struct stat st {};
        // The kind is read through a link, as it decides how the removal is recorded; the removal
        // itself never follows one.
        if (::fstatat(folder.get(), entry, &st, 0) != 0) continue;
        const bool is_dir = S_ISDIR(st.st_mode);
        if (!is_dir && !S_ISREG(st.st_mode)) continue;
        try {
            // Below the Space without following a link: a link is removed itself.
            auto removed =
                platform::remove_tree_beneath(space.folder, std::filesystem::path(rel) / entry);
            if (removed != platform::RemoveTreeResult::Removed) continue;
        } catch (const std::exception& e) {
            wiki_log()->warn("could not strip {} while retiring the project: {}", path,
                             display_chain(e));
            continue;
        }
        try {
            if (is_dir)
                path_moves::forget_deleted_folder(ctx, path);
            else
                path_moves::forget_deleted_path(ctx, path);
        } catch (const std::exception& e) {
            wiki_log()->warn("could not commit the removal of {}: {}", path, display_chain(e));
        }
    }
}

void reanchor_home_project_folder(const db::Pool& pool, const Uuid& home_project,
                                  const ProjectFolder& folder) {
    std::pair<std::string, std::string> identity;
    try {
        identity = home_project_uid_and_name(pool, home_project);
    } catch (const std::exception&) {
        return;  // a project that cannot be read has nothing to stamp
    }
    try {
        write_project_anchor(folder.path, identity.first, identity.second);
    } catch (const std::exception& e) {
        wiki_log()->warn("could not anchor {} for {}: {}", text::debug_quoted(folder.name),
                         home_project.str(), display_chain(e));
    }
    cache_folder_slug(pool, home_project, folder.name);
}

bool adopt_cloud_project_uid(const db::Pool& pool, const spaces::StorageServices& storage_services,
                             const Uuid& home_project, const std::string& cloud_uid) {
    auto row = pool.query_opt(
        "select project_uid from home_projects where id = $1 and project_uid is distinct from $2",
        {home_project, cloud_uid});
    if (!row) return false;
    const auto old_uid = row->text("project_uid");

    // Looked up before the update: afterwards the folder's anchor no longer names the project.
    std::optional<ProjectFolder> kept;
    try {
        auto found = home_project_folder(pool, storage_services, home_project);
        auto anchor = read_project_anchor(found.path);
        if (found.kind == HomeProjectFolder::Kind::Found && anchor &&
            anchor->project_uid == old_uid)
            kept = ProjectFolder{found.path, found.name};
    } catch (const std::exception&) {
        // An unresolvable folder does not hold the identity back; the next adoption stamps it.
    }

    auto changed = pool.execute(
        "update home_projects set project_uid = $2 where id = $1 and project_uid is distinct from "
        "$2 and not exists (select 1 from home_projects o where o.project_uid = $2 and o.id <> $1 "
        "and o.workspace_id = home_projects.workspace_id)",
        {home_project, cloud_uid});
    if (changed == 0) return false;
    log::get("halvo_lib::home")
        ->info("home: project {} adopted the cloud identity {} (was {})", home_project.str(),
               cloud_uid, old_uid);
    if (kept) reanchor_home_project_folder(pool, home_project, *kept);
    return true;
}

}  // namespace halvo::wiki
