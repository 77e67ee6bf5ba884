// The removal side of the watcher: files gone from a Space folder leave the index and are
// committed as deletions into the Space's repository, one commit per Space and batch.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "spaces/workspaces.hpp"
#include "vault/file_rows.hpp"
#include "vault/move_rows.hpp"
#include "watcher/services.hpp"

namespace halvo::watcher {

// `forget_file_row`: the path's `files` row (its page goes with it) and its `sync_conflicts` row;
// the vault's one.
using vault::forget_file_row;

// `queue_agent_data_delete`: the path's agent data is announced to the agent data store as deleted;
// the vault's one.
using vault::queue_agent_data_delete;

// `commit_batch_delete`: the workspace-relative paths of files that are gone. A path with no row of
// its own that names a folder stands for every indexed file under it (a folder removed or moved
// away is one notice). Paths of no managed Space, a Space's own folder, split-pending folders and
// paths that exist again (also when they come back before the Space's lock is taken) are left
// alone; rows behind a symbolic link are forgotten without a commit; local-only rows are forgotten
// (agent data queued for deletion) without a commit. A Space whose commit fails keeps its tracked
// rows (a warning says so) and the next Space goes on. Gives the rows removed. Throws a Space
// lookup's or the database's error; Spaces done before stay done.
std::vector<vault::IndexedFile> commit_batch_delete(const IndexContext& ctx,
                                                    const spaces::Workspace& workspace,
                                                    const Author& author,
                                                    const std::vector<std::string>& paths);

// The deletion commit of a Space: the paths (and any folder among them) leave the repository's
// index and one commit records it ("halvo: delete {path}" for one path, "halvo: delete {n} files"
// for more). The caller holds the Space's repository lock. Gives whether a commit was made.
bool commit_path_deletes(const std::filesystem::path& space_folder,
                         const std::vector<std::string>& rel_paths, const Author& author);

}  // namespace halvo::watcher
