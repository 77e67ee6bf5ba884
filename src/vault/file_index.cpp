// The earlier file-row-only entry point, on top of the file row writers.
#include "vault/file_index.hpp"

#include "core/hash.hpp"

namespace halvo::vault {

IndexedFile index_file_row(const db::Pool& pool, const Uuid& project_id,
                           const std::string& rel_path, std::string_view bytes,
                           const std::optional<std::string>& commit,
                           std::optional<std::chrono::system_clock::time_point> mtime) {
    const std::string hash = hash::sha256_hex(bytes);
    upsert_file_row(pool, project_id, rel_path, hash, commit);
    if (mtime)
        pool.execute("update files set mtime = $3 where project_id = $1 and rel_path = $2",
                     {project_id, rel_path, *mtime});
    return *get_indexed_file(pool, project_id, rel_path);
}

}  // namespace halvo::vault
