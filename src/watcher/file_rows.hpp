// The `files` row writers the batch apply needs beyond the index's own: a local-only row, a blob
// pointer row, a case-only twin lookup, and the agent-data upload queue row.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/ids.hpp"
#include "db/pool.hpp"
#include "vault/index_file.hpp"

namespace halvo::watcher {

// `upsert_local_only_file`: the row local-only with its fingerprint and reason; the file's pages
// go.
vault::IndexedFile upsert_local_only_file(const db::Pool& pool, const Uuid& space,
                                          const std::string& rel, const std::string& hash,
                                          const std::string& reason);

// `upsert_blob_file_row`: the row of a blob-offloaded file, committed as its pointer.
vault::IndexedFile upsert_blob_file_row(const db::Pool& pool, const Uuid& space,
                                        const std::string& rel, const std::string& sha256,
                                        const std::string& commit);

// The rows of these exact paths (one read for a whole batch), by path.
std::map<std::string, vault::IndexedFile> indexed_files_of(const db::Pool& pool, const Uuid& space,
                                                           const std::vector<std::string>& paths);

// For each of these paths that has no row of its own, another row of the Space with the same path
// key, by path (one read for a whole batch).
std::map<std::string, std::string> rows_with_same_key(const db::Pool& pool, const Uuid& space,
                                                      const std::vector<std::string>& paths);

// The `rel_path` of another row of the Space with the same path key (letter case or composition
// differ), when there is one.
std::optional<std::string> row_with_same_key(const db::Pool& pool, const Uuid& space,
                                             const std::string& rel);

// `queue_agent_data_write`: the path's upload-queue row, fresh.
void queue_agent_data_write(const db::Pool& pool, const Uuid& space, const std::string& rel,
                            std::chrono::system_clock::time_point written_at);

}  // namespace halvo::watcher
