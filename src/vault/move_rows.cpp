// Row steps of renames, moves and deletes, each statement on the pool by itself.
#include "vault/move_rows.hpp"

#include "core/log.hpp"
#include "core/text.hpp"
#include "vault/path_helpers.hpp"

namespace halvo::vault {
namespace {

std::int32_t char_count(std::string_view s) {
    std::int32_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string without_trailing_slash(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

void follow_conflict_rename(const db::Pool& pool, const Uuid& project_id,
                            const std::string& old_path, const std::string& new_path) {
    if (old_path == new_path) return;
    if (!pool.query_one("select exists(select 1 from sync_conflicts where project_id = $1 and "
                        "rel_path = $2) as e",
                        {project_id, old_path})
             .boolean("e"))
        return;
    if (pool.execute("delete from sync_conflicts where project_id = $1 and rel_path = $2",
                     {project_id, new_path}) > 0)
        log::get("halvo_lib::sync")
            ->warn("sync: conflict row at {} in project {} superseded by the rename of {}; dropped",
                   new_path, project_id.hyphenated(), old_path);
    if (pool.execute("update sync_conflicts set rel_path = $3 where project_id = $1 and rel_path = "
                     "$2",
                     {project_id, old_path, new_path}) > 0)
        log::get("halvo_lib::sync")
            ->info("sync: conflict row followed rename {} -> {} in project {}", old_path, new_path,
                   project_id.hyphenated());
}

void rename_file_row(const db::Pool& pool, const std::string& old_path, const std::string& new_path,
                     const std::string& commit, const Uuid& project_id) {
    if (old_path != new_path &&
        pool.query_one("select exists(select 1 from files where project_id = $1 and rel_path = "
                       "$2) as e",
                       {project_id, old_path})
            .boolean("e"))
        pool.execute("delete from files where project_id = $1 and rel_path = $2",
                     {project_id, new_path});
    pool.execute(
        "update files set rel_path = $3, last_commit = $4, updated_at = now() where project_id = "
        "$1 and rel_path = $2",
        {project_id, old_path, new_path, commit});
    pool.execute(
        "update pages set rel_path = $3, updated_at = now() where project_id = $1 and rel_path = "
        "$2",
        {project_id, old_path, new_path});
    follow_conflict_rename(pool, project_id, old_path, new_path);
}

void forget_file_row(const db::Pool& pool, const Uuid& project_id, const std::string& rel_path) {
    pool.execute("delete from files where project_id = $1 and rel_path = $2",
                 {project_id, rel_path});
    if (pool.execute("delete from sync_conflicts where project_id = $1 and rel_path = $2",
                     {project_id, rel_path}) > 0)
        log::get("halvo_lib::sync")
            ->info("sync: conflict row for {} in project {} cleared by its deletion", rel_path,
                   project_id.hyphenated());
}

void forget_rows_under(const db::Pool& pool, const Uuid& project_id, const std::string& folder) {
    const std::string like = escape_like_pattern(folder);
    pool.execute("delete from files where project_id = $1 and rel_path like $2 escape '\\'",
                 {project_id, like});
    pool.execute(
        "delete from collections where project_id = $1 and (rel_path = $2 or rel_path like $3 "
        "escape '\\')",
        {project_id, without_trailing_slash(folder), like});
    if (const auto n = pool.execute(
            "delete from sync_conflicts where project_id = $1 and rel_path like $2 escape '\\'",
            {project_id, like}))
        log::get("halvo_lib::sync")
            ->info("sync: {} conflict row(s) under {} in project {} cleared by the folder deletion",
                   n, folder, project_id.hyphenated());
}

void move_file_rows(const db::Pool& pool, const Uuid& project_id, const std::string& old_folder,
                    const std::string& new_folder) {
    const std::string old_f = without_trailing_slash(old_folder);
    pool.execute(
        "update files set rel_path = $3 || substring(rel_path from $4), updated_at = now() where "
        "project_id = $1 and rel_path like $2 escape '\\'",
        {project_id, escape_like_pattern(old_f), new_folder, char_count(old_f) + 1});
    // The pages keep their own copy of the path.
    pool.execute(
        "update pages set rel_path = $3 || substring(rel_path from $4), updated_at = now() where "
        "project_id = $1 and rel_path like $2 escape '\\'",
        {project_id, escape_like_pattern(old_f), new_folder, char_count(old_f) + 1});
    const std::string new_f = without_trailing_slash(new_folder);
    if (old_f == new_f) return;
    for (const auto& row : pool.query(
             "select rel_path from sync_conflicts where project_id = $1 and rel_path like $2 "
             "escape '\\'",
             {project_id, escape_like_pattern(old_f)})) {
        const std::string path = row.text("rel_path");
        follow_conflict_rename(pool, project_id, path, new_f + path.substr(old_f.size()));
    }
}

void move_tree_order_keys(const db::Pool& pool, const Uuid& project_id,
                          const std::string& old_folder, const std::string& new_folder) {
    for (const char* kind : {"dir", "coll", "file"}) {
        const std::string old_key = std::string(kind) + ":" + old_folder;
        const std::string new_key = std::string(kind) + ":" + new_folder;
        pool.execute("update tree_order set item_key = $3 where project_id = $1 and item_key = $2",
                     {project_id, old_key, new_key});
        pool.execute(
            "update tree_order set item_key = $3 || substring(item_key from $4) where project_id "
            "= $1 and item_key like $2 escape '\\'",
            {project_id, escape_like_pattern(old_key), new_key, char_count(old_key) + 1});
    }
}

std::vector<std::string> list_agent_data_under(const db::Pool& pool, const Uuid& project_id,
                                               const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& row :
         pool.query("select rel_path from files where project_id = $1 and local_only and "
                    "local_only_reason = $2 and rel_path like $3 escape '\\'",
                    {project_id, "agent-data", escape_like_pattern(folder)}))
        out.push_back(row.text("rel_path"));
    return out;
}

void queue_agent_data_delete(const db::Pool& pool, const Uuid& project_id,
                             const std::string& rel_path,
                             std::chrono::system_clock::time_point at) {
    pool.execute(
        "insert into agent_data_pending (project_id, rel_path, written_at, deleted) values ($1, "
        "$2, $3, true) on conflict (project_id, rel_path) do update set written_at = "
        "excluded.written_at, deleted = true, attempts = 0, next_attempt_at = null",
        {project_id, rel_path, at});
}

void queue_agent_data_write(const db::Pool& pool, const Uuid& project_id,
                            const std::string& rel_path, std::chrono::system_clock::time_point at) {
    pool.execute(
        "insert into agent_data_pending (project_id, rel_path, written_at, deleted) values ($1, "
        "$2, $3, false) on conflict (project_id, rel_path) do update set written_at = "
        "excluded.written_at, deleted = false, attempts = 0, next_attempt_at = null",
        {project_id, rel_path, at});
}

std::vector<LinkToMovedDoc> links_to_moved_doc(const db::Pool& pool, const Uuid& project_id,
                                               const std::string& doc_id,
                                               const std::string& extra_condition,
                                               const std::string& parameter) {
    std::vector<LinkToMovedDoc> out;
    for (const auto& row : pool.query(
             "select distinct l.project_id, p.rel_path, l.raw_target from links l join pages p on "
             "p.project_id = l.project_id and p.doc_id = l.src_doc_id join projects pr on pr.id = "
             "l.project_id where coalesce(l.dst_project_id, l.project_id) = $1 and l.dst_doc_id = "
             "$2 and l.src_doc_id <> $2 and pr.access_lost_at is null and " +
                 extra_condition,
             {project_id, doc_id, parameter}))
        out.push_back({row.uuid("project_id"), row.text("rel_path"), row.text("raw_target")});
    return out;
}

}  // namespace halvo::vault
