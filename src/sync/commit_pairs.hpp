// Commit id pairs as text, for moving the `files` rows of a Space from rewritten commits to their
// replacements in one statement.
#pragma once

#include <git2/oid.h>

#include "core/ids.hpp"
#include "db/pool.hpp"

#include <string>
#include <utility>
#include <vector>

namespace halvo::sync {

// Both ids in the standard text form: 40 lowercase hexadecimal digits.
std::pair<std::string, std::string> commit_pair_hex(const std::pair<git_oid, git_oid>& pair);

// The old ids and the new ids, in the pairs' order (the statement's $2 and $3).
struct CommitRemapLists {
    std::vector<std::string> from;
    std::vector<std::string> to;
};
CommitRemapLists commit_remap_lists(const std::vector<std::pair<git_oid, git_oid>>& pairs);

// $1 the Space's id, $2 the old ids, $3 the new ids. An empty list of pairs runs nothing.
inline constexpr const char* kRemapLastCommitSql =
    "update files f set last_commit = x.to_commit from unnest($2::text[], $3::text[]) as "
    "x(from_commit, "
    "to_commit) where f.project_id = $1 and f.last_commit = x.from_commit";

// Moves the Space's `files` rows from each old commit to its new one; the rows changed. An empty
// list runs no statement.
std::uint64_t remap_last_commit(const db::Pool& pool, const Uuid& project,
                                const std::vector<std::pair<git_oid, git_oid>>& pairs);

}  // namespace halvo::sync
