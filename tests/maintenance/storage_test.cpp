// The storage commands against the real server: categories by table name, largest first with ties
// alphabetical, the database size, the last cleanup time, and a failed pass failing the command.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/local_index_fixture.hpp"
#include "maintenance/storage.hpp"

using namespace halvo;
using namespace std::chrono_literals;
using maintenance::table_category;

namespace {

TEST(StorageRules, TableCategories) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"agent_threads", "agents"},
        {"agent_events", "agents"},
        {"email_threads", "email"},
        {"calendars", "calendar"},
        {"reminders_fired", "calendar"},
        {"events", "calendar"},
        {"channels", "chat"},
        {"channel_messages_cache", "chat"},
        {"dm_messages", "chat"},
        {"messages", "chat"},
        {"pages", "wiki"},
        {"files", "wiki"},
        {"links", "wiki"},
        {"views", "wiki"},
        {"collections", "wiki"},
        {"projects", "wiki"},
        {"blobs", "wiki"},
        {"message_reactions_cache", "other"},
        {"home_projects", "other"},
        {"users", "other"},
        {"Agent_x", "other"},
        {"events_x", "other"},
    };
    for (auto& [table, category] : cases) EXPECT_EQ(table_category(table), category) << table;
}

TEST(StorageRules, Rfc3339AndJson) {
    auto t = Clock::SysTime(std::chrono::seconds(1'740'816'942));  // 2025-03-01T08:15:42Z
    EXPECT_EQ(maintenance::rfc3339_utc(t), "2025-03-01T08:15:42+00:00");
    EXPECT_EQ(maintenance::rfc3339_utc(t + 123ms), "2025-03-01T08:15:42.123+00:00");
    EXPECT_EQ(maintenance::rfc3339_utc(t + 123456us), "2025-03-01T08:15:42.123456+00:00");
    EXPECT_EQ(maintenance::rfc3339_utc(t + 120us), "2025-03-01T08:15:42.000120+00:00");
    maintenance::StorageBreakdown b{42, {{"chat", 7}, {"email", 7}}, std::nullopt};
    EXPECT_EQ(
        maintenance::to_json(b),
        R"({"database_bytes":42,"categories":[{"key":"chat","bytes":7},{"key":"email","bytes":7}],"last_cleanup":null})");
    b.last_cleanup = "2025-03-01T08:15:42+00:00";
    EXPECT_NE(maintenance::to_json(b).find(R"("last_cleanup":"2025-03-01T08:15:42+00:00")"),
              std::string::npos);
}

class Storage : public test::LocalIndexFixture {};

TEST_F(Storage, BreakdownOfTheMigratedIndex) {
    auto b = maintenance::storage_breakdown(pool());
    EXPECT_GT(b.database_bytes, 0);
    std::set<std::string> keys;
    for (std::size_t i = 0; i < b.categories.size(); ++i) {
        keys.insert(b.categories[i].key);
        if (i > 0) {
            EXPECT_GE(b.categories[i - 1].bytes, b.categories[i].bytes);
            if (b.categories[i - 1].bytes == b.categories[i].bytes) {
                EXPECT_LT(b.categories[i - 1].key, b.categories[i].key);
            }
        }
    }
    EXPECT_EQ(keys,
              (std::set<std::string>{"agents", "calendar", "chat", "email", "other", "wiki"}));
    EXPECT_EQ(b.last_cleanup, std::nullopt);

    auto before = std::chrono::system_clock::now() - 5s;
    auto after_pass = maintenance::storage_run_maintenance(pool(), nullptr);
    ASSERT_TRUE(after_pass.last_cleanup);
    auto json = nlohmann::json::parse(maintenance::to_json(after_pass));
    EXPECT_EQ(json["last_cleanup"], *after_pass.last_cleanup);
    EXPECT_TRUE(after_pass.last_cleanup->ends_with("+00:00"));
    auto seen = pool()
                    .query_one("select $1::timestamptz as t", {*after_pass.last_cleanup})
                    .timestamptz("t");
    EXPECT_GT(seen, before);
}

TEST_F(Storage, OneCategoryTiesAndAFailingPass) {
    auto name = name_ + "_bare";
    server().create_database(name);
    auto bare = db::open_interactive_pool(server().url(name));
    bare.execute("create table agent_notes (id bigint primary key, body text)");
    auto one = maintenance::storage_breakdown(bare);
    ASSERT_EQ(one.categories.size(), 1u);
    EXPECT_EQ(one.categories[0].key, "agents");

    bare.execute("create table email_x (id bigint primary key, body text)");
    bare.execute("create table channel_x (id bigint primary key, body text)");
    bare.execute(
        "insert into agent_notes select g, repeat('x', 100) from generate_series(1, 2000) g");
    auto ties = maintenance::storage_breakdown(bare);
    ASSERT_EQ(ties.categories.size(), 3u);
    EXPECT_EQ(ties.categories[0].key, "agents");
    EXPECT_EQ(ties.categories[1].key, "chat");
    EXPECT_EQ(ties.categories[2].key, "email");
    EXPECT_EQ(ties.categories[1].bytes, ties.categories[2].bytes);

    // No channel mirror: the pass fails, and so does the command, with the pass's text.
    try {
        maintenance::storage_run_maintenance(bare, nullptr);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.outermost(), "relation \"channel_messages_cache\" does not exist");
    }
    bare.close();
}

}  // namespace
