// What the start-up reconcile reads once per Space and shares between its sweeps: the Space
// folder's files with their size and time (one walk), and the index rows' paths with the times they
// were indexed at (one read); and the cheap test that spares a warm restart reading unchanged
// files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ids.hpp"
#include "db/pool.hpp"
#include "git/handles.hpp"

namespace halvo::watcher {

struct ListedFile {
    std::string rel;  // Space-relative, "/"-separated, as on disk
    std::uint64_t size = 0;
    std::int64_t mtime_us = 0;  // microseconds since 1970
};

// The files of a Space folder with their size and modification time: exactly the files (and the
// rules) of `vault::list_space_files`, in one walk that keeps what its lstat already read.
std::vector<ListedFile> list_space_files_with_stat(const std::filesystem::path& folder);

// Every `files` row of the Space by path; the value is the file time the row was indexed at when
// the row can vouch for its file by that time (a shared, committed, non-blob row written well after
// its file's time), else none.
using RowStamps = std::unordered_map<std::string, std::optional<std::int64_t>>;
RowStamps read_row_stamps(const db::Pool& pool, const Uuid& space_id);

// HEAD's blobs by path and the repository's index, read once for the comparison. Not usable when
// the folder has no repository, no HEAD or no readable index.
struct RepoSnapshot {
    git::Repository repo;
    git::Index index;
    std::unordered_map<std::string, git_oid> head_blobs;
    bool usable = false;
};
RepoSnapshot read_repo_snapshot(const std::filesystem::path& folder);

// The listed files that may have changed since they were indexed and committed; the others would
// come out unchanged from the indexing. A file counts as unchanged only when its row vouches for
// its time (to the microsecond) and the repository's index entry for it has its size and the same
// blob as HEAD. Anything unreadable keeps the file (it then goes the full way).
std::vector<std::string> files_that_may_have_changed(const std::vector<ListedFile>& files,
                                                     const RowStamps& stamps,
                                                     const RepoSnapshot& repo);

}  // namespace halvo::watcher
