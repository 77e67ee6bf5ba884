// A fresh local index migrates to the newest version and matches the end-state schema fixture
// table for table: columns in order, types, nullability, defaults, constraints and indexes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "core/error.hpp"
#include "core/text.hpp"
#include "db/local_index.hpp"
#include "db/migrate_index.hpp"
#include "db/migrator.hpp"
#include "schema_support.hpp"

namespace halvo::test {
namespace {

TEST(LocalIndexSchema, FreshDatabaseMigratesToTheFixtureSchema) {
    IndexServer s;
    testing::internal::CaptureStderr();
    auto outcome = db::migrate_local_index_with(s.env());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome, db::MigrateOutcome::migrated);
    EXPECT_NE(err.find("halvo: embedded Postgres ready (migrations applied)\n"), std::string::npos)
        << err;
    // No bookkeeping table yet: no backup.
    EXPECT_EQ(err.find("backing up"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(s.app_data_dir() / "backups"));

    const db::Pool& pool = s.pool();
    pool.execute("create schema expected");
    {
        auto c = pool.acquire();
        c->execute("set search_path = expected");
        for (const auto& ddl : fixture_ddl(schema_fixture_path())) c->execute(ddl);
        c->execute("reset search_path");
    }
    auto want = describe_schema(pool, "expected");
    auto got = describe_schema(pool, "public");
    ASSERT_GT(want.size(), 1000u);
    std::vector<std::string> missing, extra;
    std::set_difference(want.begin(), want.end(), got.begin(), got.end(),
                        std::back_inserter(missing));
    std::set_difference(got.begin(), got.end(), want.begin(), want.end(),
                        std::back_inserter(extra));
    EXPECT_TRUE(missing.empty() && extra.empty())
        << "missing from the migrated schema:\n  " << text::join(missing, "\n  ")
        << "\nnot in the fixture:\n  " << text::join(extra, "\n  ");

    // 83 tables plus the runner's bookkeeping; one break recorded (version 115).
    EXPECT_EQ(pool.query_one("select count(*) as n from pg_tables where schemaname = 'public'")
                  .int64("n"),
              84);
    auto breaks = pool.query("select version, reason from schema_breaks");
    ASSERT_EQ(breaks.size(), 1u);
    EXPECT_EQ(breaks[0].int64("version"), 115);
    EXPECT_EQ(pool.query_one("select count(*) as n, min(version) as lo, max(version) as hi, "
                             "bool_and(success) as ok "
                             "from _halvo_migrations")
                  .int64("n"),
              176);
    auto row =
        pool.query_one("select checksum, description from _halvo_migrations where version = 106");
    EXPECT_EQ(row.bytes("checksum"), migrations::embedded_migrations().migrations[105].checksum);
    EXPECT_EQ(row.text("description"), "schema breaks");
}

TEST(LocalIndexSchema, SecondStartOnlyValidatesChecksums) {
    IndexServer s;
    db::run_migrations(s.pool(), migrations::embedded_migrations());
    auto before =
        s.pool().query_one("select max(installed_on)::text as t from _halvo_migrations").text("t");
    testing::internal::CaptureStderr();
    EXPECT_EQ(db::migrate_local_index_with(s.env()), db::MigrateOutcome::migrated);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "halvo: embedded Postgres ready (migrations applied)\n");
    EXPECT_FALSE(std::filesystem::exists(s.app_data_dir() / "backups"));
    EXPECT_EQ(
        s.pool().query_one("select max(installed_on)::text as t from _halvo_migrations").text("t"),
        before);
}

TEST(LocalIndexSchema, FreshStartThroughTheStartUpReachesTheNewestVersion) {
    TempDir dir("halvo-migrate-start");
    ScopedEnv env{{"XDG_DATA_HOME", (dir / "xdg").string()},
                  {"KADDIS_SMOKE_BOOT", std::nullopt},
                  {"HALVO_UNSAFE_ENV", std::nullopt},
                  {"DATABASE_URL", std::nullopt}};
    auto app = dir / "xdg" / "ai.halvo.desktop";
    testing::internal::CaptureStderr();
    std::optional<db::LocalIndex> li;
    try {
        li = db::start_local_index(app);
    } catch (const Error& e) {
        ADD_FAILURE() << e.display();
    }
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(li) << err;
    EXPECT_NE(err.find("halvo: embedded Postgres ready (migrations applied)\n"), std::string::npos)
        << err;
    EXPECT_EQ(li->pool.query_one("select count(*) as n, max(version) as v from _halvo_migrations")
                  .int64("v"),
              176);
    li->pool.close();
    li->bg_pool.close();
    db::stop_embedded_postgres(li->embedded, std::chrono::seconds(10));
}

}  // namespace
}  // namespace halvo::test
