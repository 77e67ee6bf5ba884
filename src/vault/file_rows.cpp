// The writers and readers of `files` rows: upserts keyed on the path identity, the mtime stamp,
// and the reads by exact path and by path key.
#include "vault/file_rows.hpp"

#include <sys/stat.h>

#include "vault/path_helpers.hpp"
#include "vault/space_path.hpp"

namespace halvo::vault {
namespace {

constexpr const char* kSelect =
    "select project_id, rel_path, content_hash, last_commit, local_only, blob_sha256, "
    "blob_uploaded, coalesce(mtime, updated_at) as mtime from files ";

IndexedFile built(const Uuid& project_id, const std::string& rel_path,
                  const std::string& content_hash, std::optional<std::string> last_commit,
                  bool local_only, std::optional<std::string> blob) {
    IndexedFile f;
    f.project_id = project_id;
    f.rel_path = rel_path;
    f.content_hash = content_hash;
    f.last_commit = std::move(last_commit);
    f.local_only = local_only;
    f.blob_sha256 = std::move(blob);
    return f;
}

Uuid delete_page_of(const db::Pool& pool, const db::Row& row) {
    const Uuid id = row.uuid("id");
    pool.execute("delete from pages where file_id = $1", {id});
    return id;
}

}  // namespace

IndexedFile indexed_file_from_row(const db::Row& r) {
    return r.record<IndexedFile>();
}

Uuid upsert_file_row(const db::Pool& pool, const Uuid& project_id, const std::string& rel_path,
                     const std::string& content_hash,
                     const std::optional<std::string>& last_commit) {
    return pool
        .query_one(
            "insert into files (project_id, rel_path, content_hash, last_commit) values ($1, $2, "
            "$3, $4) on conflict (project_id, rel_path_key) do update set rel_path = "
            "excluded.rel_path, content_hash = excluded.content_hash, last_commit = "
            "excluded.last_commit, local_only = false, local_only_reason = null, blob_sha256 = "
            "null, blob_uploaded = false, updated_at = now() returning id",
            {project_id, rel_path, content_hash, last_commit})
        .uuid("id");
}

void set_file_mtime(const db::Pool& pool, const Uuid& project_id, const std::string& rel_path,
                    const std::filesystem::path& absolute) {
    struct stat st {};
    if (::stat(absolute.c_str(), &st) != 0) return;
    const auto t = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) +
            std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    pool.execute("update files set mtime = $3 where project_id = $1 and rel_path = $2",
                 {project_id, rel_path, t});
}

IndexedFile upsert_local_only_file(const db::Pool& pool, const Uuid& project_id,
                                   const std::string& rel_path, const std::string& content_hash,
                                   const std::string& reason) {
    delete_page_of(
        pool,
        pool.query_one(
            "insert into files (project_id, rel_path, content_hash, last_commit, local_only, "
            "local_only_reason) values ($1, $2, $3, null, true, $4) on conflict (project_id, "
            "rel_path_key) do update set rel_path = excluded.rel_path, content_hash = "
            "excluded.content_hash, last_commit = null, local_only = true, local_only_reason = "
            "excluded.local_only_reason, blob_sha256 = null, blob_uploaded = false, updated_at = "
            "now() returning id",
            {project_id, rel_path, content_hash, reason}));
    return built(project_id, rel_path, content_hash, std::nullopt, true, std::nullopt);
}

namespace {

void upsert_blob(const db::Pool& pool, const char* uploaded_on_insert,
                 const char* uploaded_on_update, const Uuid& project_id,
                 const std::string& rel_path, const std::string& content_hash,
                 const std::string& last_commit) {
    const std::string sql =
        std::string(
            "insert into files (project_id, rel_path, content_hash, last_commit, blob_sha256, "
            "blob_uploaded) values ($1, $2, $3, $4, $3, ") +
        uploaded_on_insert +
        ") on conflict (project_id, rel_path_key) do update set rel_path = excluded.rel_path, "
        "content_hash = excluded.content_hash, last_commit = excluded.last_commit, local_only = "
        "false, local_only_reason = null, blob_sha256 = excluded.blob_sha256, blob_uploaded = " +
        uploaded_on_update + ", updated_at = now() returning id";
    delete_page_of(pool, pool.query_one(sql, {project_id, rel_path, content_hash, last_commit}));
}

}  // namespace

IndexedFile upsert_blob_file_row(const db::Pool& pool, const Uuid& project_id,
                                 const std::string& rel_path, const std::string& content_hash,
                                 const std::string& last_commit) {
    upsert_blob(pool, "false", "false", project_id, rel_path, content_hash, last_commit);
    return built(project_id, rel_path, content_hash, last_commit, false, content_hash);
}

void upsert_blob_file_row_keep_upload(const db::Pool& pool, const Uuid& project_id,
                                      const std::string& rel_path, const std::string& content_hash,
                                      const std::string& last_commit) {
    upsert_blob(pool, "false",
                "case when files.blob_sha256 = excluded.blob_sha256 then files.blob_uploaded else "
                "false end",
                project_id, rel_path, content_hash, last_commit);
}

void upsert_pulled_blob_file_row(const db::Pool& pool, const Uuid& project_id,
                                 const std::string& rel_path, const std::string& content_hash,
                                 const std::string& last_commit) {
    upsert_blob(pool, "true", "true", project_id, rel_path, content_hash, last_commit);
}

std::string local_stamp(std::uint64_t size, std::int64_t mtime_seconds) {
    return "local:" + std::to_string(size) + ":" +
           std::to_string(mtime_seconds < 0 ? 0 : mtime_seconds);
}

std::optional<IndexedFile> get_indexed_file(const db::Pool& pool, const Uuid& project_id,
                                            const std::string& rel_path) {
    auto row = pool.query_opt(std::string(kSelect) + "where project_id = $1 and rel_path = $2",
                              {project_id, rel_path});
    if (!row) return std::nullopt;
    return indexed_file_from_row(*row);
}

std::optional<IndexedFile> get_indexed_file_by_key(const db::Pool& pool, const Uuid& project_id,
                                                   const std::string& rel_path) {
    auto row = pool.query_opt(std::string(kSelect) + "where project_id = $1 and rel_path_key = $2",
                              {project_id, path_key(rel_path)});
    if (!row) return std::nullopt;
    return indexed_file_from_row(*row);
}

std::optional<Uuid> file_id_of(const db::Pool& pool, const Uuid& project_id,
                               const std::string& rel_path) {
    auto row = pool.query_opt("select id from files where project_id = $1 and rel_path = $2",
                              {project_id, rel_path});
    if (!row) return std::nullopt;
    return row->uuid("id");
}

std::optional<std::string> local_only_reason_of(const db::Pool& pool, const Uuid& project_id,
                                                const std::string& rel_path) {
    auto row = pool.query_opt(
        "select local_only_reason from files where project_id = $1 and rel_path = $2 and "
        "local_only",
        {project_id, rel_path});
    if (!row) return std::nullopt;
    return row->opt_text("local_only_reason");
}

bool is_agent_data_file(const db::Pool& pool, const Uuid& project_id, const std::string& rel_path) {
    if (!is_agent_data_path(rel_path)) return false;
    return local_only_reason_of(pool, project_id, rel_path) ==
           std::optional<std::string>("agent-data");
}

std::vector<IndexedFile> list_indexed_files(const db::Pool& pool, const Uuid& project_id) {
    std::vector<IndexedFile> out;
    for (const auto& row :
         pool.query(std::string(kSelect) + "where project_id = $1 order by rel_path", {project_id}))
        out.push_back(indexed_file_from_row(row));
    return out;
}

}  // namespace halvo::vault
