// Repository jobs on the blocking pool: the repository heal, the blob cache janitor, and the tree
// listings the restore and repair jobs build on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <git2.h>

#include "spaces/workspaces.hpp"
#include "watcher/hashing.hpp"
#include "watcher/services.hpp"

namespace halvo::watcher {

enum class RepoHealReason { FolderMissing, NoGit, EmptyGit, BrokenInit };
const char* heal_reason_text(RepoHealReason reason);

// `pin_space_repo_config`: for a managed Space in the workspace root whose repository does not
// open, rebuilds it and tells why; nothing when there is nothing to heal. Throws "workspace root
// missing on disk: {} (vault moved or unmounted; refusing to heal)".
std::optional<RepoHealReason> pin_space_repo_config(const spaces::Workspace& workspace,
                                                    const spaces::Project& space);

// `repo_heal_job`: heals and, when it rebuilt the repository, asks sync to run ("repo-heal").
void repo_heal_job(const spaces::Workspace& workspace, const spaces::Project& space,
                   const std::shared_ptr<SyncTrigger>& sync);
// `spawn_repo_heal`: the heal job on the blocking pool, detached.
void spawn_repo_heal(const spaces::Workspace& workspace, const spaces::Project& space,
                     std::shared_ptr<SyncTrigger> sync);

using vault::head_blob_pointers;

// `sweep_blob_cache`: removes unreferenced digest-named files older than 14 days and ".tmp" files
// older than one day from `.git/kaddis-blob-cache`; the number removed.
std::size_t sweep_blob_cache(const std::filesystem::path& space, const std::set<std::string>& keep,
                             std::chrono::system_clock::time_point now);

struct JanitorInput {
    std::filesystem::path space;
    std::vector<std::string> conflict_version_ids;
    std::set<std::string> keep;
    Uuid space_id;
};
// `blob_cache_janitor_job`.
void blob_cache_janitor_job(const JanitorInput& input, std::chrono::system_clock::time_point now =
                                                           std::chrono::system_clock::now());

// `tree_files_under`: every blob under the folder of the tree, Space-relative path to blob id.
std::map<std::string, git_oid> tree_files_under(git_repository* repo, const git_tree* tree,
                                                const std::string& folder);

struct TreeEntryWithMode {
    std::string path;
    git_oid id;
    std::uint32_t mode = 0;
};
// `tree_entries_with_modes`: every non-folder entry with its path, id and mode, in pre-order.
std::vector<TreeEntryWithMode> tree_entries_with_modes(const git_tree* tree);

}  // namespace halvo::watcher
