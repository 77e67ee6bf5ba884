// The Space lookup of the indexing: a workspace-relative path to its managed, not retired Space and
// its Space-relative path (NFC), the split-pending folders of a General Space and the remote kind.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ids.hpp"
#include "db/pool.hpp"
#include "spaces/workspaces.hpp"

namespace halvo::watcher {

using SpaceRow = spaces::Project;

struct SpaceLookup {
    SpaceRow space;
    // Relative to the Space folder, "/"-separated, NFC: the index key form.
    std::string rel_path;
    // The same path as spelled on disk (separators made "/", composition untouched).
    std::string disk_rel;
};

// `project_by_workspace_slug`: none when the first component names no managed Space of the
// workspace, the Space is retired on this machine, or the path lies outside the Space folder.
// Throws the database's error.
std::optional<SpaceLookup> project_by_workspace_slug(const db::Pool& pool,
                                                     const spaces::Workspace& workspace,
                                                     std::string_view path);

// One indexing call's Space rows by slug (none: no Space of that slug), with whether the Space is
// retired on this machine: a call over many paths of one Space reads its row once.
using SpaceRowCache = std::map<std::string, std::optional<std::pair<SpaceRow, bool>>>;
std::optional<SpaceLookup> project_by_workspace_slug(const db::Pool& pool,
                                                     const spaces::Workspace& workspace,
                                                     std::string_view path, SpaceRowCache& cache);

// `space_access_lost`: the Space's row carries an `access_lost_at` stamp.
bool space_access_lost(const db::Pool& pool, const Uuid& space_id);

// One indexing call's split-pending folders per General Space.
using SplitPendingCache = std::map<Uuid, std::vector<std::string>>;

// `split_pending_folders`: the General's set-aside folders; a failing query gives none.
std::vector<std::string> split_pending_folders(const db::Pool& pool, const Uuid& general_id);

// `split_pending_dirs_of`: the path lies in a split-pending folder of this General Space.
bool split_pending_dirs_of(const db::Pool& pool, const SpaceRow& space, std::string_view rel,
                           SplitPendingCache& cache);

// `is_under_any_dir`: byte-exact folder containment, leading "/" of the path dropped.
bool is_under_any_dir(std::string_view path, const std::vector<std::string>& dirs);

// `space_remote_kind`: the Space synchronises with the cloud service (`remote_kind` 'halvo'). A
// missing row or a query error throws.
bool space_remote_kind(const db::Pool& pool, const Uuid& space_id);

}  // namespace halvo::watcher
