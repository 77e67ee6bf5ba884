// The batch apply: hashed entries of one Space reach the local index and one commit of the Space's
// repository, under the Space's repository lock; one outcome per entry.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "spaces/workspaces.hpp"
#include "vault/index_file.hpp"
#include "watcher/hashing.hpp"
#include "watcher/services.hpp"
#include "watcher/space_lookup.hpp"

struct git_repository;

namespace halvo::watcher {

// `IndexOutcome` (the path moves call its kinds Changed, Unchanged, LocalOnly, Unstable, Skipped).
struct IndexOutcome {
    enum class Kind { Committed, Unchanged, LocalOnly, Requeue, Skipped };
    Kind kind = Kind::Skipped;
    // Committed, Unchanged, LocalOnly: the `files` row.
    std::optional<vault::IndexedFile> file;
    // Requeue: the workspace-relative path to queue again (slug, "/", Space-relative path).
    std::string requeue;
};

struct IndexBatch {
    std::vector<HashedEntry> entries;
    spaces::Workspace workspace;
    SpaceRow space;
    Author author;
    bool compare_with_head = false;
};

// `apply_index_batch`: one outcome per entry, in entry order. Throws: a database error, the
// repository's opening under "open the project repo" (a heal job is started), the index write or
// the commit's error. What was done before the error stays done.
std::vector<IndexOutcome> apply_index_batch(const IndexContext& ctx, const IndexBatch& batch);

// `head_holds_same_blob`: without a head tree, true; otherwise whether the head holds exactly
// `bytes` at `rel`.
bool head_holds_same_blob(git_repository* repo, const std::optional<std::string>& head_tree,
                          std::string_view rel, std::string_view bytes);

// A point inside the apply, for tests that stop a process there (after the index is written and
// before the commit is made). Empty by default.
void set_before_commit_hook(std::function<void()> hook);

}  // namespace halvo::watcher
