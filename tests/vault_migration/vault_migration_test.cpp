// The vault path migration: folder moves that never overwrite, workspace roots rewritten by prefix,
// the Personal Space's rename, session folder keys and their relinking, each step on its own.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/text.hpp"
#include "db/migrator.hpp"
#include "schema_support.hpp"
#include "vault_migration/vault_migration.hpp"

namespace halvo::test {
namespace {

namespace fs = std::filesystem;
using namespace vault_migration;

std::string roots(const db::Pool& pool) {
    return pool
        .query_one("select string_agg(root_path, ' | ' order by root_path) as v from workspaces")
        .text("v");
}

void add_workspace(const db::Pool& pool, const std::string& id, const fs::path& root) {
    pool.execute("insert into workspaces (id, name, root_path) values ($1, 'w', $2)",
                 {id, root.string()});
}

std::string run(const db::Pool& pool, const Places& places) {
    testing::internal::CaptureStderr();
    run_vault_migration_in(pool, places);
    return testing::internal::GetCapturedStderr();
}

TEST(VaultMigration, SessionFolderKeys) {
    EXPECT_EQ(session_folder_key("C:\\Users\\A\\Halvo"), "C--Users-A-Halvo");
    EXPECT_EQ(session_folder_key("/home/a/Kaddis"), "-home-a-Kaddis");
    EXPECT_EQ(session_folder_key("/h/Notícias 2"), "-h-Not-cias-2");
    EXPECT_EQ(with_trailing_separator("/home/a/Halvo"), "/home/a/Halvo/");
}

TEST(VaultMigration, BaseStepMovesTheOldRootAndRewritesRootsInsideIt) {
    IndexServer s;
    db::run_migrations(s.pool(), migrations::embedded_migrations());
    TempDir home;
    Places p{home / "Halvo", home / "Kaddis", false, std::nullopt};
    fs::create_directories(home / "Halvo" / "acme" / "deep");
    add_workspace(s.pool(), "00000000-0000-0000-0000-000000000001",
                  home / "Halvo");  // the folder itself
    add_workspace(s.pool(), "00000000-0000-0000-0000-000000000002", home / "Halvo" / "acme");
    add_workspace(s.pool(), "00000000-0000-0000-0000-000000000003",
                  home / "Halvo" / "acme" / "deep");
    add_workspace(s.pool(), "00000000-0000-0000-0000-000000000004",
                  home / "HalvoX" / "other");  // a sibling
    std::string err = run(s.pool(), p);
    EXPECT_FALSE(fs::exists(home / "Halvo"));
    EXPECT_TRUE(fs::is_directory(home / "Kaddis" / "acme" / "deep"));
    EXPECT_EQ(roots(s.pool()), (home / "Halvo").string() + " | " +
                                   (home / "HalvoX" / "other").string() + " | " +
                                   (home / "Kaddis" / "acme").string() + " | " +
                                   (home / "Kaddis" / "acme" / "deep").string());
    EXPECT_EQ(err, "kaddis: vault migration: " + (home / "Halvo").string() + " → " +
                       (home / "Kaddis").string() + " (2 workspaces updated)\n");
    // Nothing left to do on the next start.
    EXPECT_EQ(run(s.pool(), p), "");
}

TEST(VaultMigration, BaseStepLeavesBothFoldersAloneAndFinishesAnInterruptedMove) {
    IndexServer s;
    db::run_migrations(s.pool(), migrations::embedded_migrations());
    TempDir home;
    Places p{home / "Halvo", home / "Kaddis", false, std::nullopt};
    fs::create_directories(home / "Halvo" / "acme");
    fs::create_directories(home / "Kaddis");
    add_workspace(s.pool(), "00000000-0000-0000-0000-000000000002", home / "Halvo" / "acme");
    std::string skipped = "kaddis: vault migration SKIPPED: " + (home / "Kaddis").string() +
                          " already exists; staying on " + (home / "Halvo").string() +
                          " (will retry next boot)\n";
    EXPECT_EQ(run(s.pool(), p), skipped);
    EXPECT_EQ(run(s.pool(), p), skipped);
    EXPECT_EQ(roots(s.pool()), (home / "Halvo" / "acme").string());
    // With HALVO_DATA_HOME overridden the step does nothing at all.
    Places overridden = p;
    overridden.base_overridden = true;
    EXPECT_EQ(run(s.pool(), overridden), "");
    // The old folder went away (an earlier start moved it) while rows still point inside it.
    fs::remove_all(home / "Halvo");
    EXPECT_EQ(run(s.pool(), p), "kaddis: vault migration: " + (home / "Halvo").string() + " → " +
                                    (home / "Kaddis").string() + " (1 workspaces updated)\n");
    EXPECT_EQ(roots(s.pool()), (home / "Kaddis" / "acme").string());
}

TEST(VaultMigration, NoRootInsideTheOldFolderLeavesItWhereItIs) {
    IndexServer s;
    db::run_migrations(s.pool(), migrations::embedded_migrations());
    TempDir home;
    fs::create_directories(home / "Halvo");
    add_workspace(s.pool(), "00000000-0000-0000-0000-000000000001", home / "Elsewhere");
    EXPECT_EQ(run(s.pool(), Places{home / "Halvo", home / "Kaddis", false, std::nullopt}), "");
    EXPECT_TRUE(fs::exists(home / "Halvo"));
    EXPECT_FALSE(fs::exists(home / "Kaddis"));
}

TEST(VaultMigration, PersonalStepRenamesWikiUnlessAPersonalExists) {
    IndexServer s;
    db::run_migrations(s.pool(), migrations::embedded_migrations());
    TempDir root;
    const auto& pool = s.pool();
    std::string w1 = "00000000-0000-0000-0000-000000000001",
                w2 = "00000000-0000-0000-0000-000000000002",
                w3 = "00000000-0000-0000-0000-000000000003";
    add_workspace(pool, w1, root / "one");
    add_workspace(pool, w2, root / "two");
    add_workspace(pool, w3, root / "three");
    fs::create_directories(root / "one" / "wiki" / "notes");
    pool.execute(
        "insert into projects (workspace_id, name, slug, space_kind) values ($1, 'Wiki', 'wiki', "
        "'personal'), "
        "($2, 'Wiki', 'wiki', null), ($3, 'Wiki', 'wiki', null), ($3, 'P', 'personal', 'personal')",
        {w1, w2, w3});
    std::string err = run(pool, Places{root / "none-old", root / "none-new", true, std::nullopt});
    // The folder moves first; a row whose folder is missing is still renamed.
    EXPECT_TRUE(fs::is_directory(root / "one" / "personal" / "notes"));
    EXPECT_FALSE(fs::exists(root / "one" / "wiki"));
    EXPECT_EQ(pool.query_one("select string_agg(workspace_id::text || ':' || slug || ':' || name, "
                             "' | ' order by "
                             "workspace_id, slug) as v from projects")
                  .text("v"),
              w1 + ":personal:Personal | " + w2 + ":personal:Personal | " + w3 + ":personal:P | " +
                  w3 + ":wiki:Wiki");
    EXPECT_NE(err.find("kaddis: vault migration: wiki → personal in workspace " + w1 +
                       " (slug+dir+name)\n"),
              std::string::npos)
        << err;
    EXPECT_NE(
        err.find("kaddis: vault migration SKIPPED: workspace " + w3 +
                 " already has a 'personal' project; keeping 'wiki' (will retry next boot)\n"),
        std::string::npos)
        << err;
}

TEST(VaultMigration, SessionFoldersAreRenamedOrMergedAfterTheirNewPaths) {
    TempDir home;
    auto projects = home / ".claude" / "projects";
    std::string old_key = session_folder_key(home / "Halvo"),
                new_key = session_folder_key(home / "Kaddis");
    fs::create_directories(projects / old_key);
    write_text(projects / old_key / "s1.jsonl", "a");
    fs::create_directories(projects / (old_key + "-acme-personal"));
    fs::create_directories(projects / (old_key + "X"));  // another path sharing the start
    fs::create_directories(projects / (old_key + "-merge"));
    write_text(projects / (old_key + "-merge") / "both.jsonl", "old");
    write_text(projects / (old_key + "-merge") / "only-old.jsonl", "old");
    fs::create_directories(projects / (new_key + "-merge"));
    write_text(projects / (new_key + "-merge") / "both.jsonl", "new");

    testing::internal::CaptureStderr();
    auto n = relink_agent_sessions(projects, home / "Halvo", home / "Kaddis");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(n, 3u);  // two folders renamed, one file moved
    EXPECT_EQ(read_text(projects / new_key / "s1.jsonl"), "a");
    EXPECT_TRUE(fs::is_directory(projects / (new_key + "-acme-personal")));
    EXPECT_TRUE(fs::is_directory(projects / (old_key + "X")));
    EXPECT_EQ(read_text(projects / (new_key + "-merge") / "both.jsonl"), "new");
    EXPECT_EQ(read_text(projects / (new_key + "-merge") / "only-old.jsonl"), "old");
    EXPECT_EQ(read_text(projects / (old_key + "-merge") / "both.jsonl"),
              "old");  // left apart, folder stays
    EXPECT_EQ(err, "kaddis: vault migration: session file " +
                       (projects / (new_key + "-merge") / "both.jsonl").string() +
                       " already exists; keeping both copies apart\n");
    EXPECT_EQ(relink_agent_sessions(home / "missing", home / "Halvo", home / "Kaddis"), 0u);
}

TEST(VaultMigration, SessionStepRelinksMovedRootsAndPersonalFolders) {
    IndexServer s;
    db::run_migrations(s.pool(), migrations::embedded_migrations());
    TempDir home;
    auto projects = home / ".claude" / "projects";
    fs::create_directories(home / "Kaddis" / "acme" / "personal");
    add_workspace(s.pool(), "00000000-0000-0000-0000-000000000001", home / "Kaddis" / "acme");
    fs::create_directories(projects / session_folder_key(home / "Halvo" / "acme"));
    fs::create_directories(projects / session_folder_key(home / "Kaddis" / "acme" / "wiki"));
    std::string err = run(s.pool(), Places{home / "Halvo", home / "Kaddis", false, home.path()});
    EXPECT_TRUE(fs::is_directory(projects / session_folder_key(home / "Kaddis" / "acme")));
    EXPECT_TRUE(
        fs::is_directory(projects / session_folder_key(home / "Kaddis" / "acme" / "personal")));
    EXPECT_EQ(err, "kaddis: vault migration: 2 agent session folders relinked\n");
    // No home folder: the step is skipped without a message.
    EXPECT_EQ(run(s.pool(), Places{home / "Halvo", home / "Kaddis", false, std::nullopt}), "");
}

}  // namespace
}  // namespace halvo::test
