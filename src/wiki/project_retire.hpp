// The two changes in a home project's life that reach its folder: retirement (the folder stays as
// an ordinary folder, stripped of what made it a project folder) and the convergence of the
// project's identity to the cloud's, with the folder re-anchored so it keeps being found.
#pragma once

#include <string>

#include "core/ids.hpp"
#include "db/pool.hpp"
#include "wiki/project_folder.hpp"

namespace halvo::wiki {

// Strips `.agents`, `.halvo` and `AGENTS.md` from the project folder at `folder_rel` inside the
// Space, each removal recorded in the index and the repository. The path is normalised and must
// name a folder inside the Space ("invalid path: ..." otherwise); a folder reached through a link
// is left alone. A link among the entries is removed itself, never what it points to. Failures of
// single entries are logged; the Space, its workspace or a local identity missing fail before
// anything is touched.
void retire_home_project_folder(const db::Pool& pool, const std::string& folder_rel,
                                const Uuid& space_id);

// The row takes the cloud's identity unless another project of its workspace holds it; the
// folder anchored to the old identity is stamped with the new one. True when the row changed.
bool adopt_cloud_project_uid(const db::Pool& pool, const spaces::StorageServices& storage_services,
                             const Uuid& home_project, const std::string& cloud_uid);

// Stamps the folder with the project's current identity and name (a failure is logged) and points
// the cache at its name. Never throws.
void reanchor_home_project_folder(const db::Pool& pool, const Uuid& home_project,
                                  const ProjectFolder& folder);

}  // namespace halvo::wiki
