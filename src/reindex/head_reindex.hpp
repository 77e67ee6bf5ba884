// The reindex of a Space from its repository head: HEAD's tree read on the blocking pool into a
// bounded channel, every file handed to the index, rows that neither HEAD nor the folder still
// carries forgotten, then the whole Space rebuilt; and the reseed of an empty file index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/ids.hpp"
#include "core/locks.hpp"
#include "db/pool.hpp"
#include "spaces/workspaces.hpp"

namespace halvo::reindex {

// Messages waiting between the tree walk and the index: at most this many, and at most this many
// bytes of file content (one larger file is still let through alone), so that a run of large
// pages does not hold 32 whole blobs in memory.
inline constexpr std::size_t kEntryChannelMessages = 32;
inline constexpr std::size_t kEntryChannelBytes = 64u << 20;
// Files handed to the index together: at most this many, and about this many bytes.
inline constexpr std::size_t kIndexGroupFiles = 500;
inline constexpr std::size_t kIndexGroupBytes = 16u << 20;

// `reindex_from_head`: the number of distinct paths read from HEAD's tree (0 when HEAD is unborn;
// the index is then untouched). Throws "open the project repo" when the folder holds no
// repository, libgit2's error when HEAD does not peel to a tree, and the index's errors.
std::uint64_t reindex_from_head(const db::Pool& pool, const spaces::Workspace& workspace,
                                const spaces::Project& space);

// `reseed_if_empty` (also known as `count_project_files`): reindexes from the head only a Space
// that has no `files` row; whether that reindex read at least one path.
bool reseed_if_empty(const db::Pool& pool, const spaces::Workspace& workspace,
                     const spaces::Project& space);

// `read_head_commit`: HEAD's commit id (40 hexadecimal digits), none when it cannot be read.
std::optional<std::string> read_head_commit(const std::filesystem::path& space_folder);

// `spawn_head_recheck`: read_head_commit on the blocking pool.
std::optional<std::string> spawn_head_recheck(const std::filesystem::path& space_folder);

// `head_rescan_lock`: the Space's lock that serialises its reindexes (first come, first served).
std::shared_ptr<TicketLock> head_rescan_lock(const Uuid& space);

// `exists_on_disk`: the file's metadata reads (without following a link), or its parent folder's
// listing holds an entry of exactly that name.
bool exists_on_disk(const std::filesystem::path& space_folder, const std::string& rel_path);

}  // namespace halvo::reindex
