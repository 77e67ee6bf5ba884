// The path convergence of one Space (composed spellings, then the paths still too long shortened
// on disk, in the repository and in the index) and the boot repair pass that runs it, with the
// repository heal, the empty-index reseed and the ghost repository sweep of a workspace.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/ids.hpp"
#include "db/pool.hpp"
#include "pathfix/compose.hpp"
#include "spaces/workspaces.hpp"
#include "watcher/services.hpp"

namespace halvo::pathfix {

// `converge_path_names`: an empty report for a Space that is not managed or when there is no local
// identity. Otherwise composes the path names under the Space's repository lock (a panic of that
// step is "path converge task panicked"), shortens the long paths it reports (at most one folder
// per run), records each shortening in `sync_renames` and tells `sync` that the Space changed when
// anything was done. Throws the identity lookup's and the composition's errors.
ConvergeReport converge_path_names(const db::Pool& pool, const spaces::Workspace& workspace,
                                   const spaces::Project& space,
                                   const std::shared_ptr<watcher::SyncTrigger>& sync);

// `remove_ghost_repos`: removes the folders directly in `root` that no known slug names (letter
// case aside) and that hold only an empty ".git" repository (no head commit, untouched for 600
// seconds) and folders of folders; the names removed. Never follows a link.
std::vector<std::string> remove_ghost_repos(
    const std::filesystem::path& root, const std::vector<std::string>& known_slugs,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// `sweep_ghost_repos`: remove_ghost_repos with the slugs of every Space whose workspace row names
// this root folder in any letter case; the number removed.
std::size_t sweep_ghost_repos(const db::Pool& pool, const spaces::Workspace& workspace);

// `boot_repair_pass`: for each managed Space of the workspace in turn the repository heal, the
// path convergence and the empty-index reseed, then the ghost sweep. Logs every outcome; a failing
// step never stops the later ones; nothing is thrown.
void boot_repair_pass(const db::Pool& pool, const Uuid& workspace_id,
                      const std::shared_ptr<watcher::SyncTrigger>& sync);

}  // namespace halvo::pathfix
