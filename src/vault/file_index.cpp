// Reading and writing `files` rows: the row of a path, and the upsert of an indexed file keyed by
// the lower-case NFC form of its path.
#include "vault/file_index.hpp"

#include "core/hash.hpp"

namespace halvo::vault {
namespace {

constexpr const char* kColumns =
    "project_id, rel_path, content_hash, last_commit, local_only, blob_sha256, blob_uploaded, "
    "coalesce(mtime, updated_at) as mtime";

IndexedFile from_row(const db::Row& r) {
    return {r.uuid("project_id"),       r.text("rel_path"),      r.text("content_hash"),
            r.opt_text("last_commit"),  r.boolean("local_only"), r.opt_text("blob_sha256"),
            r.boolean("blob_uploaded"), r.timestamptz("mtime")};
}

}  // namespace

std::optional<IndexedFile> get_indexed_file(const db::Pool& pool, const Uuid& space,
                                            const std::string& rel_path) {
    auto row = pool.query_opt(
        std::string("select ") + kColumns + " from files where project_id = $1 and rel_path = $2",
        {space, rel_path});
    if (!row) return std::nullopt;
    return from_row(*row);
}

IndexedFile index_file(const db::Pool& pool, const Uuid& space, const std::string& rel_path,
                       std::string_view bytes, const std::optional<std::string>& commit,
                       std::optional<std::chrono::system_clock::time_point> mtime) {
    auto row = pool.query_one(
        std::string("insert into files (project_id, rel_path, content_hash, last_commit, mtime) "
                    "values ($1, $2, $3, $4, $5) on conflict (project_id, rel_path_key) do update "
                    "set rel_path = excluded.rel_path, content_hash = excluded.content_hash, "
                    "last_commit = excluded.last_commit, local_only = false, local_only_reason = "
                    "null, blob_sha256 = null, blob_uploaded = false, mtime = excluded.mtime, "
                    "updated_at = now() returning ") +
            kColumns,
        {space, rel_path, hash::sha256_hex(bytes), commit, mtime});
    return from_row(row);
}

}  // namespace halvo::vault
