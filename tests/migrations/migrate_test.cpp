// migrate_local_index against the real server: the backup before migrating an older database (and
// that it restores), the downgrade rule both ways, a failed migration and its recovery path, the
// runner's refusals and its lock.
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <filesystem>
#include <thread>

#include "core/text.hpp"
#include "db/backup.hpp"
#include "db/migrate_index.hpp"
#include "db/migrator.hpp"
#include "platform/dialogs.hpp"
#include "schema_support.hpp"

namespace halvo::test {
namespace {

namespace fs = std::filesystem;
using migrations::embedded_migrations;
using migrations::Migration;
using migrations::MigrationSet;

std::vector<std::string> backups(const fs::path& app_data_dir, const std::string& prefix) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(app_data_dir / "backups", ec))
        if (text::starts_with(e.path().filename().string(), prefix))
            out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

struct ScriptedAnswer {
    explicit ScriptedAnswer(std::optional<std::string> label) {
        platform::set_scripted_answer(std::move(label));
    }
    ~ScriptedAnswer() { platform::set_scripted_answer(std::nullopt); }
};

Migration migration(std::int64_t version, std::string description, std::string sql) {
    return Migration{version, std::move(description), sql, migrations::sha384(sql)};
}

void add_bookkeeping_row(const db::Pool& pool, std::int64_t version) {
    pool.execute(
        "insert into _halvo_migrations (version, description, success, checksum, execution_time)"
        " values ($1, 'from a newer build', true, $2, 0)",
        {version, db::Bytes{std::string(48, 'x')}});
}

void seed_rows(const db::Pool& pool) {
    pool.execute(
        "insert into workspaces (id, name, root_path) values "
        "('00000000-0000-0000-0000-00000000000a', 'Acme ''quoted''', E'/home/a/Kaddis\\tx')");
    pool.execute(
        "insert into projects (id, workspace_id, name, slug) values "
        "('00000000-0000-0000-0000-00000000000b', '00000000-0000-0000-0000-00000000000a', "
        "'Personal', 'personal')");
    pool.execute(
        "insert into files (project_id, rel_path, content_hash) values "
        "('00000000-0000-0000-0000-00000000000b', E'Notícia\\nnova.md', 'h1'), "
        "('00000000-0000-0000-0000-00000000000b', 'b.md', 'h2')");
    pool.execute(
        "insert into agent_threads (id, project_id) values ('01HX', "
        "'00000000-0000-0000-0000-00000000000b')");
    pool.execute(
        "insert into agent_events (thread_id, kind, payload) values "
        "('01HX', 'turnCompleted', '{\"text\": \"ol\\u00e1\", \"n\": [1, null]}'), ('01HX', "
        "'error', '{}')");
}

TEST(MigrateLocalIndex, OlderDatabaseIsBackedUpPrunedMigratedAndTheBackupRestores) {
    IndexServer s;
    db::run_migrations(s.pool(), embedded_migrations().first(100));
    seed_rows(s.pool());
    auto before = describe_schema(s.pool(), "public");
    auto dir = s.app_data_dir() / "backups";
    fs::create_directories(dir);
    // Two earlier dumps (older by their times) and a pre-rebuild dump that is never pruned.
    for (auto [name, age] : {std::pair{"pre-migrate-50-to-90-20240101-000000.sql", 3},
                             {"pre-migrate-90-to-100-20240201-000000.sql", 2},
                             {"pre-rebuild-7-20230101-000000.sql", 9}}) {
        write_text(dir / name, "--\n");
        fs::last_write_time(dir / name,
                            fs::file_time_type::clock::now() - std::chrono::hours(24 * age));
    }

    testing::internal::CaptureStderr();
    EXPECT_EQ(db::migrate_local_index_with(s.env()), db::MigrateOutcome::migrated);
    std::string err = testing::internal::GetCapturedStderr();

    auto dumps = backups(s.app_data_dir(), "pre-migrate-100-to-176-");
    ASSERT_EQ(dumps.size(), 1u) << err;
    EXPECT_TRUE(RE2::FullMatch(dumps[0], R"(pre-migrate-100-to-176-\d{8}-\d{6}\.sql)")) << dumps[0];
    EXPECT_NE(err.find("halvo: backing up database before migrating 100 -> 176 (" +
                       (dir / dumps[0]).string() + ")\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("halvo: embedded Postgres ready (migrations applied)"), std::string::npos)
        << err;
    // The two newest pre-migrate dumps stay; the pre-rebuild one is untouched.
    EXPECT_EQ(backups(s.app_data_dir(), "pre-migrate-"),
              (std::vector<std::string>{"pre-migrate-100-to-176-" + dumps[0].substr(23),
                                        "pre-migrate-90-to-100-20240201-000000.sql"}));
    EXPECT_EQ(backups(s.app_data_dir(), "pre-rebuild-").size(), 1u);
    EXPECT_EQ(db::applied_maximum(s.pool()), 176);

    // The dump restores into a fresh database with the same schema and rows.
    db::Pool restored = s.create_database("restored");
    {
        auto c = restored.acquire();
        restore_plain_dump(*c, read_text(dir / dumps[0]));
    }
    EXPECT_EQ(describe_schema(restored, "public"), before);
    for (const char* q : {"select string_agg(format('%s|%s|%s', id, name, root_path), ';' order by "
                          "id) as v from workspaces",
                          "select string_agg(format('%s|%s', rel_path, content_hash), ';' order by "
                          "rel_path) as v from files",
                          "select string_agg(format('%s|%s|%s', id, kind, payload), ';' order by "
                          "id) as v from agent_events",
                          "select string_agg(format('%s|%s', version, encode(checksum, 'hex')), "
                          "';' order by version) as v "
                          "from _halvo_migrations where version <= 100"}) {
        EXPECT_EQ(restored.query_one(q).opt_text("v"), s.pool().query_one(q).opt_text("v")) << q;
    }
    // The sequence of a serial column continues where it was.
    EXPECT_EQ(restored.query_one("select nextval('agent_events_id_seq') as n").int64("n"), 3);
    restored.close();
}

TEST(MigrateLocalIndex, EmptyBookkeepingTableIsBackedUpFromZero) {
    IndexServer s;
    db::run_migrations(s.pool(), embedded_migrations().first(0));
    testing::internal::CaptureStderr();
    db::migrate_local_index_with(s.env());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(backups(s.app_data_dir(), "pre-migrate-0-to-176-").size(), 1u) << err;
}

TEST(MigrateLocalIndex, FailedBackupIsReportedAndMigratingGoesOn) {
    IndexServer s;
    db::run_migrations(s.pool(), embedded_migrations().first(10));
    auto env = s.env();
    env.dump_options.program = s.root() / "no-such-pg_dump";
    testing::internal::CaptureStderr();
    EXPECT_EQ(db::migrate_local_index_with(env), db::MigrateOutcome::migrated);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("halvo: pre-migration backup failed (continuing): run " +
                       (s.root() / "no-such-pg_dump").string() + ": No such file or directory\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(db::applied_maximum(s.pool()), 176);
}

TEST(MigrateLocalIndex, NewerVersionsThatOnlyAddBootAsTheyAre) {
    IndexServer s;
    db::run_migrations(s.pool(), embedded_migrations());
    add_bookkeeping_row(s.pool(), 177);
    testing::internal::CaptureStderr();
    EXPECT_EQ(db::migrate_local_index_with(s.env()), db::MigrateOutcome::newer_compatible);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(
        err.find(
            "halvo: the local index carries newer changes ([177]) that only add — booting on it\n"),
        std::string::npos)
        << err;
    EXPECT_NE(err.find("booted a local index newer than this build (added-only: [177])"),
              std::string::npos)
        << err;
    EXPECT_TRUE(text::ends_with(err, "halvo: embedded Postgres ready (newer index, compatible)\n"))
        << err;
    EXPECT_EQ(db::applied_maximum(s.pool()), 177);
    EXPECT_FALSE(fs::exists(s.app_data_dir() / "backups"));
}

TEST(MigrateLocalIndex, BreakingNewerVersionsQuitLeavesEverythingAsItWas) {
    IndexServer s;
    db::run_migrations(s.pool(), embedded_migrations());
    seed_rows(s.pool());
    add_bookkeeping_row(s.pool(), 177);
    add_bookkeeping_row(s.pool(), 178);
    s.pool().execute(
        "insert into schema_breaks (version, reason) values (178, 'pages.title was dropped')");
    auto before = describe_schema(s.pool(), "public");
    ScriptedAnswer quit("Quit");
    testing::internal::CaptureStderr();
    try {
        db::migrate_local_index_with(s.env());
        FAIL() << "Quit must end the process";
    } catch (const QuitCalled& q) {
        std::string text =
            "This computer's local index was written by a newer version of Kaddis (it carries "
            "changes 177, 178) and this "
            "version cannot read it:\n\n  • pages.title was dropped";
        EXPECT_EQ(q.title, "Kaddis was closed without changing anything.");
        EXPECT_EQ(q.body, text +
                              "\n\nThe index was left exactly as it was. Reinstall the newer "
                              "version of Kaddis to keep using it.");
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("halvo: This computer's local index was written by a newer version"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("halvo: [dialog] This data was saved by a newer Kaddis\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(describe_schema(s.pool(), "public"), before);
    EXPECT_EQ(s.pool().query_one("select count(*) as n from files").int64("n"), 2);
    EXPECT_EQ(db::applied_maximum(s.pool()), 178);
    EXPECT_FALSE(fs::exists(s.app_data_dir() / "backups"));
}

TEST(MigrateLocalIndex, BreakingNewerVersionsRebuildAfterADump) {
    IndexServer s;
    db::run_migrations(s.pool(), embedded_migrations());
    seed_rows(s.pool());
    add_bookkeeping_row(s.pool(), 177);
    s.pool().execute("insert into schema_breaks (version, reason) values (177, 'x')");
    s.pool().execute("create table stray (id int)");  // not made by a migration: goes too
    ScriptedAnswer rebuild("Rebuild");
    testing::internal::CaptureStderr();
    EXPECT_EQ(db::migrate_local_index_with(s.env()), db::MigrateOutcome::rebuilt_after_downgrade);
    std::string err = testing::internal::GetCapturedStderr();
    auto dumps = backups(s.app_data_dir(), "pre-rebuild-177-");
    ASSERT_EQ(dumps.size(), 1u) << err;
    auto path = (s.app_data_dir() / "backups" / dumps[0]).string();
    EXPECT_NE(err.find("halvo: copying the local index to " + path +
                       "\nhalvo: rebuilding the local index from scratch\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("halvo: embedded Postgres ready (index rebuilt; previous index saved at " +
                       path + ")\n"),
              std::string::npos)
        << err;
    // The dump holds the old rows; the index is empty at the build version with its own rows only.
    EXPECT_NE(read_text(path).find("Notícia"), std::string::npos);
    EXPECT_EQ(s.pool().query_one("select count(*) as n from files").int64("n"), 0);
    EXPECT_EQ(s.pool()
                  .query_one("select count(*) as n, max(version) as hi from _halvo_migrations")
                  .int64("n"),
              176);
    EXPECT_EQ(s.pool()
                  .query_one("select string_agg(version::text, ',') as v from schema_breaks")
                  .text("v"),
              "115");
    EXPECT_EQ(s.pool().query_one("select count(*) as n from agent_defaults").int64("n"), 1);
    EXPECT_EQ(s.pool()
                  .query_one("select count(*) as n from pg_tables where tablename = 'stray'")
                  .int64("n"),
              0);
    // The next start finds nothing to do.
    testing::internal::CaptureStderr();
    EXPECT_EQ(db::migrate_local_index_with(s.env()), db::MigrateOutcome::migrated);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "halvo: embedded Postgres ready (migrations applied)\n");
}

TEST(MigrateLocalIndex, NewerVersionWithoutSchemaBreaksCannotBeInspected) {
    IndexServer s;
    db::run_migrations(s.pool(), embedded_migrations().first(100));
    add_bookkeeping_row(s.pool(), 177);
    auto check = db::newer_index_check(s.pool(), embedded_migrations());
    EXPECT_EQ(check.kind, db::NewerIndexCheck::Kind::breaking);
    EXPECT_EQ(check.versions, (std::vector<std::int64_t>{177}));
    EXPECT_EQ(check.reasons, (std::vector<std::string>{db::kUninspectableReason}));
    // A dump that cannot be written stops the rebuild: nothing is removed.
    auto env = s.env();
    env.dump_options.program = s.root() / "no-such-pg_dump";
    ScriptedAnswer rebuild("Rebuild");
    testing::internal::CaptureStderr();
    try {
        db::migrate_local_index_with(env);
        FAIL();
    } catch (const Error& e) {
        EXPECT_TRUE(
            text::starts_with(e.display(), "copy the local index aside before rebuilding it: run "))
            << e.display();
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("(it carries change 177)"), std::string::npos) << err;
    EXPECT_EQ(db::applied_maximum(s.pool()), 177);
}

MigrationSet failing_set() {
    MigrationSet set = embedded_migrations().first(5);
    // Fails on a row whose users.workos_user_id is null; fine on an empty table.
    set.migrations.push_back(
        migration(6, "require identity",
                  "create table half_done (id int);\r\n"
                  "alter table users alter column workos_user_id set not null;\r\n"));
    return set;
}

TEST(MigrateLocalIndex, FailedMigrationQuitKeepsTheLastGoodVersion) {
    IndexServer s;
    db::run_migrations(s.pool(), embedded_migrations().first(5));
    s.pool().execute("insert into users (email) values ('a@b')");
    auto set = failing_set();
    auto env = s.env();
    env.set = &set;
    ScriptedAnswer quit("Quit");
    testing::internal::CaptureStderr();
    try {
        db::migrate_local_index_with(env);
        FAIL();
    } catch (const Error& e) {
        EXPECT_TRUE(text::starts_with(
            e.display(),
            "apply this version's migrations to the local index: while executing migration 6: "))
            << e.display();
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("halvo: Kaddis could not update the local index to this version: while "
                       "executing migration 6: "),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("Kaddis couldn't update your data"), std::string::npos) << err;
    EXPECT_EQ(db::applied_maximum(s.pool()), 5);
    EXPECT_EQ(s.pool()
                  .query_one("select count(*) as n from pg_tables where tablename = 'half_done'")
                  .int64("n"),
              0);
}

TEST(MigrateLocalIndex, FailedMigrationRebuildDumpsFirstAndRecordsTheRepair) {
    IndexServer s;
    ScopedEnv env_vars{{"XDG_DATA_HOME", (s.root() / "xdg").string()}};
    db::run_migrations(s.pool(), embedded_migrations().first(5));
    s.pool().execute("insert into users (email) values ('kept-in-the-dump@b')");
    auto set = failing_set();
    auto env = s.env();
    env.set = &set;
    ScriptedAnswer rebuild("Rebuild");
    testing::internal::CaptureStderr();
    EXPECT_EQ(db::migrate_local_index_with(env), db::MigrateOutcome::rebuilt_after_failure);
    std::string err = testing::internal::GetCapturedStderr();
    auto dumps = backups(s.app_data_dir(), "pre-rebuild-5-");
    ASSERT_EQ(dumps.size(), 1u) << err;
    EXPECT_NE(read_text(s.app_data_dir() / "backups" / dumps[0]).find("kept-in-the-dump@b"),
              std::string::npos);
    EXPECT_NE(err.find("halvo: embedded Postgres ready (index rebuilt after a failed migration; "
                       "previous index saved at " +
                       (s.app_data_dir() / "backups" / dumps[0]).string() + ")\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(db::applied_maximum(s.pool()), 6);
    EXPECT_EQ(s.pool().query_one("select count(*) as n from users").int64("n"), 0);
    auto spill = read_text(s.root() / "xdg" / "ai.halvo.desktop" / "health-spill.jsonl");
    EXPECT_NE(spill.find("rebuild_after_failed_migration"), std::string::npos) << spill;
}

TEST(MigrationRunner, RefusesDirtyMissingAndModifiedVersions) {
    IndexServer s;
    db::run_migrations(s.pool(), embedded_migrations().first(5));
    struct Case {
        const char* setup;
        const char* undo;
        std::string message;
    };
    for (const Case& c :
         {Case{"update _halvo_migrations set checksum = '\\x00' where version = 3", nullptr,
               "migration 3 was previously applied but has been modified"},
          Case{"insert into _halvo_migrations values (4000, 'x', now(), true, '\\x00', 0)",
               "delete from _halvo_migrations where version = 4000",
               "migration 4000 was previously applied but is missing in the resolved migrations"},
          Case{"update _halvo_migrations set success = false where version = 2",
               "update _halvo_migrations set success = true",
               "migration 2 is partially applied; fix and remove row from `_halvo_migrations` "
               "table"}}) {
        s.pool().execute(c.setup);
        try {
            db::run_migrations(s.pool(), embedded_migrations().first(6));
            ADD_FAILURE() << c.setup;
        } catch (const Error& e) {
            EXPECT_EQ(e.display(), c.message);
        }
        if (c.undo)
            s.pool().execute(c.undo);
        else
            s.pool().execute("update _halvo_migrations set checksum = $1 where version = 3",
                             {db::Bytes{embedded_migrations().migrations[2].checksum}});
    }
    EXPECT_EQ(db::applied_maximum(s.pool()), 5);
}

TEST(MigrateLocalIndex, ChecksumMismatchOpensTheRecoveryQuestion) {
    IndexServer s;
    db::run_migrations(s.pool(), embedded_migrations().first(5));
    s.pool().execute("update _halvo_migrations set checksum = '\\x00' where version = 3");
    ScriptedAnswer quit("Quit");
    testing::internal::CaptureStderr();
    try {
        db::migrate_local_index_with(s.env());
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.display(),
                  "apply this version's migrations to the local index: migration 3 was previously "
                  "applied but has been modified");
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("halvo: [dialog] Kaddis couldn't update your data\nKaddis couldn't update "
                       "this computer's data "
                       "to the new version.\n\nYou can quit"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("[Rebuild | Quit]"), std::string::npos) << err;
}

TEST(MigrationRunner, TwoRunnersAtOnceMigrateOnceUnderTheLock) {
    IndexServer s;
    db::Pool other = db::open_background_pool(s.server().url("halvo"));
    std::exception_ptr a, b;
    std::thread t1([&] {
        try {
            db::run_migrations(s.pool(), embedded_migrations());
        } catch (...) {
            a = std::current_exception();
        }
    });
    std::thread t2([&] {
        try {
            db::run_migrations(other, embedded_migrations());
        } catch (...) {
            b = std::current_exception();
        }
    });
    t1.join();
    t2.join();
    EXPECT_FALSE(a) << display_chain(a);
    EXPECT_FALSE(b) << display_chain(b);
    EXPECT_EQ(s.pool().query_one("select count(*) as n from _halvo_migrations").int64("n"), 176);
    other.close();
}

// The run's commits skip their WAL flush on its own session only: the connection goes back to the
// pool with the server's setting, so later writers commit durably.
TEST(MigrateLocalIndex, TheRunLeavesNoSessionSettingOnThePooledConnection) {
    IndexServer s;
    db::Pool fresh = s.create_database("sync_reset");
    db::run_migrations(fresh, embedded_migrations().first(3));
    auto source =
        fresh.query_one("select source from pg_settings where name = 'synchronous_commit'")
            .opt_text("source");
    EXPECT_NE(source, "session");
    fresh.close();
}

}  // namespace
}  // namespace halvo::test
