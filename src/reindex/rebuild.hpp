// The wipe and rebuild of a Space's derived rows (pages, collections with their views, links) from
// the files its `files` rows name, for the whole Space or under folders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/pool.hpp"
#include "spaces/workspaces.hpp"

namespace halvo::reindex {

// `rebuild_project_index` (also known as `wipe_project_index`): deletes the Space's derived rows in
// scope (all of them when `prefixes` is empty, else those under each folder), then derives them
// again from each listed file on disk: modification times, collections, then pages, members and
// views, then every page's links against the complete target set. A whole-Space rebuild ends by
// re-resolving every broken link. `files` rows are never created or deleted. Returns the number of
// pages written; throws the first database error (what was done stays; the next rebuild repairs).
std::uint64_t rebuild_project_index(const db::Pool& pool, const spaces::Workspace& workspace,
                                    const spaces::Project& space,
                                    const std::vector<std::string>& prefixes = {});

// The number of whole-Space rebuilds under way (`rebuilds_in_progress`).
int rebuilds_in_progress();

}  // namespace halvo::reindex
