// Home-project steps of command bodies: a folder of the project left with content in another
// Space, and where the heartbeat checklist of a project (or of the Personal desk) lives.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "cloud/session.hpp"
#include "core/ids.hpp"
#include "db/pool.hpp"
#include "spaces/storage.hpp"

namespace halvo::desk {

struct FolderElsewhere {
    std::filesystem::path space_folder;
    Uuid space_id;
    std::string folder_name;
};

// `project_folder_elsewhere`: the one folder anchored to `project_uid` that holds content in a
// Space of the workspace other than `leave_out`; nothing when there is none. Two or more fail with
// "\"{name}\" has a folder in more than one Space on this machine. Keep one and try again.".
// A Space folder that cannot be read holds no folder; the workspace and Space lookups' errors are
// passed on.
std::optional<FolderElsewhere> project_folder_elsewhere(const db::Pool& pool,
                                                        const Uuid& workspace_id,
                                                        const std::string& project_uid,
                                                        const std::string& project_name,
                                                        const Uuid& leave_out);

// `heartbeat_checklist_path`: `HEARTBEAT.md` beside the home project's context file, or, without a
// home project, in the Personal desk folder of the session's workspace. Only computed: nothing is
// created or read. Fails with the failing step's text.
std::filesystem::path heartbeat_checklist_path(cloud::SessionAccess& access, const db::Pool& pool,
                                               const spaces::StorageServices& storage_services,
                                               const std::optional<Uuid>& home_project);

}  // namespace halvo::desk
