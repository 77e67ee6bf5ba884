// A home project's folder inside its storage Space: found by the anchor it carries, claimed by the
// name the project's name proposes, or created and stamped when work is about to put files there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "core/ids.hpp"
#include "db/pool.hpp"
#include "spaces/storage.hpp"

namespace halvo::wiki {

// The name of the immediate sub-folder of `space_folder` whose anchor names `project_uid` (byte
// for byte); nothing when none does or the folder cannot be listed. Only real directories (no
// links) whose names do not begin with "." are looked at. Several claimants: folders with content
// first, then by name in byte order; a warning names them and the first is answered.
// (Also called find_anchored_folder.)
std::optional<std::string> find_anchored_project_folder(const std::filesystem::path& space_folder,
                                                        const std::string& project_uid);

// True when the folder holds an entry whose name does not begin with "." and that is not a
// directory (a file, a link), or is a directory that can be listed and is not empty. False for a
// missing or unreadable folder. (Also called folder_has_visible_content.)
bool folder_has_content(const std::filesystem::path& folder);

// The resolver's answer: `Found` is the project's folder (anchored, or claimed by name) and the
// cache points at it; `Proposed` is where its folder should be (it may not exist, may be no
// directory, or may carry another project's anchor).
struct HomeProjectFolder {
    enum class Kind { Found, Proposed };
    Kind kind;
    std::filesystem::path path;
    std::string name;
};

// A project folder handed to callers: the full path and its name inside the Space folder.
struct ProjectFolder {
    std::filesystem::path path;
    std::string name;
};

// Which folder of the storage Space is the home project's (the cached name, else the anchored
// folder, else the folder its name proposes). Throws the storage resolution's or the database's
// error.
HomeProjectFolder home_project_folder(const db::Pool& pool,
                                      const spaces::StorageServices& storage_services,
                                      const Uuid& home_project);
// The same within a storage folder already resolved.
HomeProjectFolder home_project_folder_in(const db::Pool& pool, const Uuid& home_project,
                                         const std::filesystem::path& storage_folder);

// Points `home_projects.folder_slug` at the name; a failure is dropped.
void cache_folder_slug(const db::Pool& pool, const Uuid& home_project, const std::string& name);

// (`project_uid`, `name`) of the home project; throws the row-not-found or database error.
std::pair<std::string, std::string> home_project_uid_and_name(const db::Pool& pool,
                                                              const Uuid& home_project);

// The folder for work that is about to put files into the project: a found folder is stamped with
// the project's anchor; a proposed one is created and stamped unless it carries another
// project's anchor (then: "\"N\" cannot claim its folder: \"W\" in this space belongs to another
// project. Rename one of them.").
ProjectFolder adopt_home_project_folder(const db::Pool& pool,
                                        const spaces::StorageServices& storage_services,
                                        const Uuid& home_project);
ProjectFolder adopt_home_project_folder_in(const db::Pool& pool, const Uuid& home_project,
                                           const std::filesystem::path& storage_folder);

// The folder for work that only acts in an existing folder; never creates anything. Without one:
// "\"N\" has no folder on this machine yet. It may still be syncing — try again in a moment."
ProjectFolder require_home_project_folder(const db::Pool& pool,
                                          const spaces::StorageServices& storage_services,
                                          const Uuid& home_project);
ProjectFolder require_home_project_folder_in(const db::Pool& pool, const Uuid& home_project,
                                             const std::filesystem::path& storage_folder);
// The path of `require_home_project_folder`. (Also called home_project_folder_path.)
std::filesystem::path home_project_dir(const db::Pool& pool,
                                       const spaces::StorageServices& storage_services,
                                       const Uuid& home_project);

// After the project's folder took the name `folder_name` (one component of the storage folder):
// stamps it with the project's identity and current name and points the cache at it. Without a
// storage Space or a readable row nothing happens; a failed stamp is logged and the cache is
// written anyway. Never throws.
void anchor_home_project_folder(const db::Pool& pool,
                                const spaces::StorageServices& storage_services,
                                const Uuid& home_project, const std::string& folder_name);
void anchor_home_project_folder_in(const db::Pool& pool, const Uuid& home_project,
                                   const std::filesystem::path& storage_folder,
                                   const std::string& folder_name);

}  // namespace halvo::wiki
