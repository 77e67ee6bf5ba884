// Home-project steps of command bodies: the search of the workspace's other Spaces for a
// project's folder, and the heartbeat checklist's place.
#include "desk/home_steps.hpp"

#include <vector>

#include "agent/context_paths.hpp"
#include "core/error.hpp"
#include "spaces/personal.hpp"
#include "spaces/workspaces.hpp"
#include "wiki/project_folder.hpp"

namespace halvo::desk {
namespace fs = std::filesystem;

std::optional<FolderElsewhere> project_folder_elsewhere(const db::Pool& pool,
                                                        const Uuid& workspace_id,
                                                        const std::string& project_uid,
                                                        const std::string& project_name,
                                                        const Uuid& leave_out) {
    auto workspace = spaces::workspace_by_id(pool, workspace_id);
    std::vector<FolderElsewhere> kept;
    for (const auto& space : spaces::workspace_spaces(pool, workspace_id)) {
        if (space.id == leave_out) continue;
        fs::path folder;
        try {
            folder = spaces::space_folder(workspace, space);
        } catch (const std::exception&) {
            continue;  // a Space without a usable folder holds nothing to find
        }
        auto name = wiki::find_anchored_project_folder(folder, project_uid);
        if (!name || !wiki::folder_has_content(folder / *name)) continue;
        kept.push_back({folder, space.id, *name});
    }
    if (kept.empty()) return std::nullopt;
    if (kept.size() > 1)
        throw Error("\"" + project_name +
                    "\" has a folder in more than one Space on this machine. Keep one and try "
                    "again.");
    return kept.front();
}

fs::path heartbeat_checklist_path(cloud::SessionAccess& access, const db::Pool& pool,
                                  const spaces::StorageServices& storage_services,
                                  const std::optional<Uuid>& home_project) {
    if (home_project) {
        auto context = agent::project_context_path(pool, storage_services, *home_project);
        if (!context.has_parent_path()) return "HEARTBEAT.md";
        return context.parent_path() / "HEARTBEAT.md";
    }
    auto workspace = spaces::session_workspace_id(access, pool);
    return spaces::resolve_personal_space(pool, workspace) / "HEARTBEAT.md";
}

}  // namespace halvo::desk
