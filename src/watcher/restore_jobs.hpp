// Folder restore jobs: a restore plan carried out (leaving files changed here since the head
// alone), and a folder copied out of a commit; blob-pointer versions are handed back for download.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <git2.h>

#include "watcher/hashing.hpp"

namespace halvo::watcher {

// `RestorePlan`, as far as the restore job reads it (the version history's planner makes it).
struct RestorePlan {
    std::vector<std::pair<std::string, git_oid>> restore;
    std::vector<std::string> remove;
    std::set<std::string> paths;
    std::uint32_t count = 0;
};

// `plan_folder_restore`: the version history's planner (wired by `app`; the job calls it with the
// open repository, the folder and the commit).
using RestorePlanner =
    std::function<RestorePlan(git_repository*, const std::string& folder, const git_oid& commit)>;

struct PendingBlob {
    std::string path;
    BlobPointer pointer;
};

struct RestoreReport {
    std::vector<std::string> written;
    std::vector<std::string> removed;
    std::vector<PendingBlob> pending;
    std::vector<std::string> kept;
    std::set<std::string> plan_paths;
    std::uint32_t plan_count = 0;
};

struct FolderCopyReport {
    std::vector<std::string> written;
    std::vector<PendingBlob> pending;
};

// `apply_restore_plan_job`.
RestoreReport apply_restore_plan_job(const std::filesystem::path& space, const std::string& folder,
                                     const git_oid& commit, const RestorePlanner& planner);

// `copy_folder_from_commit_job`.
FolderCopyReport copy_folder_from_commit_job(const std::filesystem::path& space,
                                             const std::string& source,
                                             const std::string& destination, const git_oid& commit);

// `work_file_matches_blob`: an unreadable file matches (nothing to protect); a link never does.
bool work_file_matches_blob(const std::filesystem::path& space, const std::string& rel,
                            git_repository* repo, const git_oid& blob);

// `blob_bytes`: the blob's content; throws libgit2's error.
std::string blob_bytes(git_repository* repo, const git_oid& blob);

}  // namespace halvo::watcher
