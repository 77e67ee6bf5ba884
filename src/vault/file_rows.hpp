// The `files` rows of the index: one per file of a Space (hash, last commit, local-only reason,
// blob state, the file's own modification time), their writers and their readers.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/ids.hpp"
#include "db/pool.hpp"
#include "records/vault.hpp"

namespace halvo::vault {

// One `files` row as read back, and what the writers and `index_file` return. Its JSON form (the
// snake_case keys, `list_files`) comes with the record.
using IndexedFile = records::IndexedFile;

// Writers. Each upsert matches the row on (project_id, rel_path_key) and stores the caller's
// spelling in rel_path; the statements bind every value and commit one by one. Database errors
// are thrown unchanged.

// An ordinary (committed) file: clears the local-only and blob state; the `pages` row stays.
Uuid upsert_file_row(const db::Pool& pool, const Uuid& project_id, const std::string& rel_path,
                     const std::string& content_hash,
                     const std::optional<std::string>& last_commit);
// Stamps the file's modification time read from disk (found by the exact rel_path); nothing when
// the file's metadata cannot be read.
void set_file_mtime(const db::Pool& pool, const Uuid& project_id, const std::string& rel_path,
                    const std::filesystem::path& absolute);
// A local-only file with its reason; its `pages` row is deleted.
IndexedFile upsert_local_only_file(const db::Pool& pool, const Uuid& project_id,
                                   const std::string& rel_path, const std::string& content_hash,
                                   const std::string& reason);
// A blob awaiting upload; its `pages` row is deleted.
IndexedFile upsert_blob_file_row(const db::Pool& pool, const Uuid& project_id,
                                 const std::string& rel_path, const std::string& content_hash,
                                 const std::string& last_commit);
// The same, keeping a confirmed upload when the stored blob is the same.
void upsert_blob_file_row_keep_upload(const db::Pool& pool, const Uuid& project_id,
                                      const std::string& rel_path, const std::string& content_hash,
                                      const std::string& last_commit);
// A blob whose bytes are already in object storage (a pulled pointer).
void upsert_pulled_blob_file_row(const db::Pool& pool, const Uuid& project_id,
                                 const std::string& rel_path, const std::string& content_hash,
                                 const std::string& last_commit);

// The "local:" stamp of a local-only file whose bytes are not read: size and whole seconds since
// 1970 (0 before).
std::string local_stamp(std::uint64_t size, std::int64_t mtime_seconds);

// Readers. `mtime` is the row's `mtime`, else its `updated_at`.

// The row of exactly this path (byte for byte). (Also known as `indexed_file_at`.)
std::optional<IndexedFile> get_indexed_file(const db::Pool& pool, const Uuid& project_id,
                                            const std::string& rel_path);
// The row of this path in any letter case or Unicode composition (by `path_key`).
std::optional<IndexedFile> get_indexed_file_by_key(const db::Pool& pool, const Uuid& project_id,
                                                   const std::string& rel_path);
std::optional<Uuid> file_id_of(const db::Pool& pool, const Uuid& project_id,
                               const std::string& rel_path);
// The reason of a local-only row at exactly this path.
std::optional<std::string> local_only_reason_of(const db::Pool& pool, const Uuid& project_id,
                                                const std::string& rel_path);
// A path of agent data whose row is local-only with the reason "agent-data" (the question
// `stored_local_only_reason` answers for the move roads).
bool is_agent_data_file(const db::Pool& pool, const Uuid& project_id, const std::string& rel_path);
// Every row of the Space, ordered by rel_path.
std::vector<IndexedFile> list_indexed_files(const db::Pool& pool, const Uuid& project_id);

// An IndexedFile from a row selecting the eight columns under their field names.
IndexedFile indexed_file_from_row(const db::Row& row);

}  // namespace halvo::vault
