// The indexing entry points: one path the application just wrote, or a list of changed paths of a
// workspace, through the gates, hashed and applied in per-Space batches of 64 entries or 16 MiB.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "spaces/workspaces.hpp"
#include "watcher/batch_apply.hpp"
#include "watcher/services.hpp"

namespace halvo::watcher {

inline constexpr std::size_t kBatchEntries = 64;
inline constexpr std::uint64_t kBatchContentBytes = 16'777'216;

// `index_written_path`: none when the path was left out or its outcome is `skipped`. Throws the
// Space lookup's, the remote kind's, the hashing's or the apply's error.
std::optional<IndexOutcome> index_written_path(const IndexContext& ctx,
                                               const spaces::Workspace& workspace,
                                               const std::string& path, const Author& author);

// `index_changed_paths`: the outcomes of every batch committed, in order. Throws a Space lookup or
// remote kind error (commits already made stay); hashing and batch failures are written to
// standard error and the call goes on.
std::vector<IndexOutcome> index_changed_paths(const IndexContext& ctx,
                                              const spaces::Workspace& workspace,
                                              const std::vector<std::string>& paths,
                                              const Author& author, bool compare_with_head);

// `commit_index_batch`: the apply's outcomes, or none when it failed (written to standard error).
std::vector<IndexOutcome> commit_index_batch(const IndexContext& ctx,
                                             std::vector<HashedEntry> entries,
                                             const spaces::Workspace& workspace,
                                             const SpaceRow& space, const Author& author,
                                             bool compare_with_head);

}  // namespace halvo::watcher
