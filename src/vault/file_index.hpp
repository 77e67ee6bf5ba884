// The file index of the Spaces: one `files` row per file of a Space, keyed by the Space and the
// lower-case NFC form of its Space-relative path; written when a file is indexed, read back as
// IndexedFile.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/ids.hpp"
#include "db/pool.hpp"

namespace halvo::vault {

// One `files` row as the index reads it back.
struct IndexedFile {
    Uuid project_id;
    std::string rel_path;
    std::string content_hash;
    std::optional<std::string> last_commit;
    bool local_only = false;
    std::optional<std::string> blob_sha256;
    bool blob_uploaded = false;
    // The row's `mtime`, or its `updated_at` when that is null.
    std::chrono::system_clock::time_point mtime;
};

// The row of exactly this Space-relative path; nothing without one. Throws the database error.
std::optional<IndexedFile> get_indexed_file(const db::Pool& pool, const Uuid& space,
                                            const std::string& rel_path);

// Writes the file's row from its bytes: the content hash is their SHA-256 in lower-case hex; a row
// of the same path key takes the new path, hash, commit and modification time and loses any
// local-only or blob state. (The rows derived from a file's content, pages, collections and views,
// are not written here yet.) Returns the row written; throws the database error.
IndexedFile index_file(const db::Pool& pool, const Uuid& space, const std::string& rel_path,
                       std::string_view bytes, const std::optional<std::string>& commit,
                       std::optional<std::chrono::system_clock::time_point> mtime);

}  // namespace halvo::vault
