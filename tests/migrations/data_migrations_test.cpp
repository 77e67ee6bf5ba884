// Migrations that change data: a database is left at the version before, given rows, and moved on;
// the NFC convergence of stored paths (with its collision log) above all.
#include <gtest/gtest.h>

#include "db/migrator.hpp"
#include "schema_support.hpp"

namespace halvo::test {
namespace {

using migrations::embedded_migrations;

constexpr const char* kWs = "'00000000-0000-0000-0000-0000000000a1'";
constexpr const char* kSpace = "'00000000-0000-0000-0000-0000000000b1'";

void at(const IndexServer& s, std::size_t version) {
    db::run_migrations(s.pool(), embedded_migrations().first(version));
}

std::string rows(const db::Pool& pool, const std::string& select) {
    return pool
        .query_one("select coalesce(string_agg(x, ' | ' order by x), '') as v from (" + select +
                   ") t(x)")
        .text("v");
}

void workspace_and_space(const db::Pool& pool) {
    pool.execute(std::string("insert into workspaces (id, name, root_path) values (") + kWs +
                 ", 'w', '/w')");
    pool.execute(std::string("insert into projects (id, workspace_id, name, slug) values (") +
                 kSpace + ", " + kWs + ", 'p', 'p')");
}

TEST(DataMigrations, PathsConvergeOnTheirNfcKeyAndCollisionsAreLogged) {
    IndexServer s;
    at(s, 114);
    const auto& pool = s.pool();
    workspace_and_space(pool);
    // Two spellings of Notícia.md (decomposed is newer, composed wins as already NFC), two cases of
    // Report.md (both NFC: the newer wins), one decomposed path alone (composed in place).
    pool.execute(
        std::string("insert into files (id, project_id, rel_path, content_hash, updated_at) values "
                    "('00000000-0000-0000-0000-000000000f01', ") +
        kSpace +
        ", 'Noti' || U&'\\0301' || 'cia.md', 'h1', now()), "
        "('00000000-0000-0000-0000-000000000f02', " +
        kSpace +
        ", U&'Not\\00edcia.md', 'h2', now() - interval '1 day'), "
        "('00000000-0000-0000-0000-000000000f03', " +
        kSpace +
        ", 'Report.md', 'h3', now()), "
        "('00000000-0000-0000-0000-000000000f04', " +
        kSpace +
        ", 'report.md', 'h4', now() - interval '1 day'), "
        "('00000000-0000-0000-0000-000000000f05', " +
        kSpace + ", 'Cafe' || U&'\\0301' || '.md', 'h5', now())");
    pool.execute(std::string("insert into pages (file_id, project_id, doc_id, rel_path) values "
                             "('00000000-0000-0000-0000-000000000f01', ") +
                 kSpace +
                 ", 'D1', 'Noti' || U&'\\0301' || 'cia.md'), "
                 "('00000000-0000-0000-0000-000000000f02', " +
                 kSpace + ", 'D2', U&'Not\\00edcia.md')");
    pool.execute(
        std::string("insert into collections (id, project_id, rel_path, name, schema) values "
                    "('00000000-0000-0000-0000-0000000000c1', ") +
        kSpace + ", 'Tasks', 'Tasks', '[]')");
    pool.execute(
        "insert into views (collection_id, rel_path, name, type, config) values "
        "('00000000-0000-0000-0000-0000000000c1', 'Tasks/_views/Tábua.yaml', 'a', 'table', '{}'), "
        "('00000000-0000-0000-0000-0000000000c1', 'Tasks/_views/Ta' || U&'\\0301' || 'bua.yaml', "
        "'b', 'table', '{}')");
    pool.execute(
        std::string("insert into home_projects (id, workspace_id, name, project_uid) values "
                    "('00000000-0000-0000-0000-0000000000d1', ") +
        kWs + ", 'h', 'u1')");
    pool.execute(
        std::string(
            "insert into project_contexts (home_project_id, project_id, rel_path, kind) values "
            "('00000000-0000-0000-0000-0000000000d1', ") +
        kSpace +
        ", 'a' || U&'\\0301' || '.md', 'doc'), "
        "('00000000-0000-0000-0000-0000000000d1', " +
        kSpace + ", U&'\\00e1.md', 'doc')");
    pool.execute(
        std::string("insert into record_order (project_id, coll_rel, rec_id, position) values (") +
        kSpace + ", 'Ta' || U&'\\0301' || 'sks', 'R1', 0)");

    at(s, 115);

    EXPECT_EQ(
        rows(pool, "select rel_path || '=' || rel_path_key || '=' || content_hash from files"),
        "Café.md=café.md=h5 | Notícia.md=notícia.md=h2 | Report.md=report.md=h3");
    EXPECT_EQ(rows(pool, "select doc_id || '=' || rel_path_key from pages"), "D2=notícia.md");
    EXPECT_EQ(rows(pool, "select name from views"), "a");
    EXPECT_EQ(rows(pool, "select rel_path from project_contexts"), "á.md");
    EXPECT_EQ(rows(pool, "select coll_rel from record_order where coll_rel = 'Tásks'"), "Tásks");
    EXPECT_EQ(rows(pool,
                   "select table_name || ': ' || kept || ' <- ' || dropped from "
                   "path_normalization_collisions"),
              "files: Not\xC3\xAD"
              "cia.md <- Noti\xCC\x81"
              "cia.md | files: Report.md <- report.md | "
              "project_contexts: \xC3\xA1.md <- a\xCC\x81.md | "
              "views: Tasks/_views/T\xC3\xA1"
              "bua.yaml <- Tasks/_views/Ta\xCC\x81"
              "bua.yaml");
    EXPECT_EQ(
        rows(pool, "select table_name from path_normalization_collisions where scope_id is null"),
        "");
    // The key now guards identity: another spelling or case of a kept path is refused.
    for (const char* path : {"NOTÍCIA.md",
                             "Noti\xCC\x81"
                             "cia.md",
                             "report.MD"}) {
        EXPECT_THROW(
            pool.execute(
                std::string("insert into files (project_id, rel_path, content_hash) values (") +
                    kSpace + ", $1, 'x')",
                {std::string(path)}),
            db::DbError)
            << path;
    }
    EXPECT_EQ(rows(pool, "select version::text || ' ' || reason from schema_breaks"),
              "115 file paths moved onto a normalized identity key — an older Kaddis cannot save "
              "or index documents "
              "against this schema");
}

TEST(DataMigrations, EarlierDataSteps) {
    IndexServer s;
    const auto& pool = s.pool();
    at(s, 31);
    workspace_and_space(pool);
    for (const char* p :
         {"node_modules/x/index.js", "a/__pycache__/m.pyc", ".venv/bin/python", "docs/.cache/x",
          ".next/b", "x/.turbo/c", ".pytest_cache/v", "a/.DS_Store", "Thumbs.db", "b/desktop.ini",
          "notes/node_modules.md", "keep.md", "my.cache/x.md"})
        pool.execute(
            std::string("insert into files (project_id, rel_path, content_hash) values (") +
                kSpace + ", $1, 'h')",
            {std::string(p)});
    at(s, 32);
    EXPECT_EQ(rows(pool, "select rel_path from files"),
              "keep.md | my.cache/x.md | notes/node_modules.md");

    at(s, 67);
    pool.execute(
        std::string("insert into home_projects (id, workspace_id, name, created_at) values "
                    "('00000000-0000-0000-0000-0000000000e2', ") +
        kWs +
        ", 'general', now()), "
        "('00000000-0000-0000-0000-0000000000e1', " +
        kWs +
        ", 'general', now() - interval '1 hour'), "
        "('00000000-0000-0000-0000-0000000000e3', " +
        kWs + ", 'other', now())");
    at(s, 72);
    EXPECT_EQ(rows(pool, "select name || ':' || project_uid from home_projects"),
              "general:00000000000000000000000000000"
              "0e1 | other:000000000000000000000000000000e3");

    pool.execute(
        "insert into agent_threads (id, project_id, title, task_run_id, scope, workspace_id) "
        "values "
        "('T1', " +
        std::string(kSpace) +
        ", 'Knowledge maintenance', 'r1', 'project', null), "
        "('T2', " +
        kSpace + ", 'x', 'r2', 'project', null), ('T3', " + kSpace +
        ", 'y', null, 'project', null), "
        "('T4', " +
        kSpace + ", 'z', null, 'project', null), ('T5', null, 'c', 'r5', 'cohalvo', " + kWs + ")");
    at(s, 158);
    pool.execute("insert into heartbeat_state (task_id, thread_id) values ('hb', 'T3')");
    at(s, 159);
    EXPECT_EQ(rows(pool,
                   "select id || ':' || coalesce(task_kind, '-') || ':' || coalesce(task_run_id, "
                   "'-') from agent_threads"),
              "T1:knowledge:r1 | T2:task:r2 | T3:heartbeat:- | T4:-:- | T5:-:-");
}

}  // namespace
}  // namespace halvo::test
