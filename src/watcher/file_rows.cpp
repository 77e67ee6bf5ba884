// `files` row writers of the batch apply (local-only and blob rows), the same-key lookup behind the
// case-only twin rule, and the agent-data queue row.
#include "watcher/file_rows.hpp"

#include <nlohmann/json.hpp>

namespace halvo::watcher {
namespace {

constexpr const char* kReturning =
    " returning id, project_id, rel_path, content_hash, last_commit, local_only, blob_sha256, "
    "blob_uploaded, coalesce(mtime, updated_at) as mtime";

vault::IndexedFile from_row(const db::Row& r) {
    return r.record<vault::IndexedFile>();
}

vault::IndexedFile written(const db::Pool& pool, const db::Row& r) {
    pool.execute("delete from pages where file_id = $1", {r.uuid("id")});
    return from_row(r);
}

db::Json json_list(const std::vector<std::string>& paths) {
    return db::Json{nlohmann::json(paths).dump()};
}

}  // namespace

vault::IndexedFile upsert_local_only_file(const db::Pool& pool, const Uuid& space,
                                          const std::string& rel, const std::string& hash,
                                          const std::string& reason) {
    auto row = pool.query_one(
        std::string(
            "insert into files (project_id, rel_path, content_hash, last_commit, local_only, "
            "local_only_reason) values ($1, $2, $3, null, true, $4) on conflict "
            "(project_id, rel_path_key) do update set rel_path = excluded.rel_path, "
            "content_hash = excluded.content_hash, last_commit = null, local_only = true, "
            "local_only_reason = excluded.local_only_reason, blob_sha256 = null, "
            "blob_uploaded = false, updated_at = now()") +
            kReturning,
        {space, rel, hash, reason});
    return written(pool, row);
}

vault::IndexedFile upsert_blob_file_row(const db::Pool& pool, const Uuid& space,
                                        const std::string& rel, const std::string& sha256,
                                        const std::string& commit) {
    auto row = pool.query_one(
        std::string("insert into files (project_id, rel_path, content_hash, last_commit, "
                    "blob_sha256, blob_uploaded) values ($1, $2, $3, $4, $3, false) on conflict "
                    "(project_id, rel_path_key) do update set rel_path = excluded.rel_path, "
                    "content_hash = excluded.content_hash, last_commit = excluded.last_commit, "
                    "local_only = false, local_only_reason = null, blob_sha256 = "
                    "excluded.blob_sha256, blob_uploaded = false, updated_at = now()") +
            kReturning,
        {space, rel, sha256, commit});
    return written(pool, row);
}

std::map<std::string, vault::IndexedFile> indexed_files_of(const db::Pool& pool, const Uuid& space,
                                                           const std::vector<std::string>& paths) {
    std::map<std::string, vault::IndexedFile> out;
    if (paths.empty()) return out;
    for (auto r : pool.query(
             "select project_id, rel_path, content_hash, last_commit, local_only, blob_sha256, "
             "blob_uploaded, coalesce(mtime, updated_at) as mtime from files where project_id = $1 "
             "and rel_path in (select jsonb_array_elements_text($2::jsonb))",
             {space, json_list(paths)})) {
        auto row = from_row(r);
        out.emplace(row.rel_path, std::move(row));
    }
    return out;
}

std::map<std::string, std::string> rows_with_same_key(const db::Pool& pool, const Uuid& space,
                                                      const std::vector<std::string>& paths) {
    std::map<std::string, std::string> out;
    if (paths.empty()) return out;
    // The same key expression as the generated `rel_path_key` column.
    for (auto r : pool.query(
             "select p.path, f.rel_path from jsonb_array_elements_text($2::jsonb) as p(path) join "
             "files f on f.project_id = $1 and f.rel_path_key = lower(normalize(p.path, NFC) "
             "collate \"pg_c_utf8\") and f.rel_path <> p.path where not exists (select 1 from "
             "files o where o.project_id = $1 and o.rel_path = p.path)",
             {space, json_list(paths)}))
        out.emplace(r.text("path"), r.text("rel_path"));
    return out;
}

std::optional<std::string> row_with_same_key(const db::Pool& pool, const Uuid& space,
                                             const std::string& rel) {
    // The same key expression as the generated `rel_path_key` column.
    auto row = pool.query_opt(
        "select rel_path from files where project_id = $1 and rel_path_key = "
        "lower(normalize($2::text, NFC) collate \"pg_c_utf8\") and rel_path <> $2 limit 1",
        {space, rel});
    if (!row) return std::nullopt;
    return row->text("rel_path");
}

void queue_agent_data_write(const db::Pool& pool, const Uuid& space, const std::string& rel,
                            std::chrono::system_clock::time_point written_at) {
    pool.execute(
        "insert into agent_data_pending (project_id, rel_path, written_at, deleted) values ($1, "
        "$2, $3, false) on conflict (project_id, rel_path) do update set written_at = "
        "excluded.written_at, deleted = false, attempts = 0, next_attempt_at = null",
        {space, rel, written_at});
}

}  // namespace halvo::watcher
