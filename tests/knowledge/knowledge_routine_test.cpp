// The knowledge routine: the upsert's body and answer through the fake cloud, the command's
// argument and lookup failures, the machine's time zone, and the knowledge layer's start-up step.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "db/app_state.hpp"
#include "dispatch/context_helpers.hpp"
#include "dispatch/invoke_helpers.hpp"
#include "fakes/cloud/signed_in.hpp"
#include "knowledge/knowledge_routine.hpp"
#include "support/local_index_fixture.hpp"

namespace halvo::knowledge {
namespace {
namespace fs = std::filesystem;

TEST(KnowledgeRoutine, TimeZoneFromTheLocaltimeLink) {
    test::TempDir dir("halvo-tz");
    const fs::path link = dir.path() / "localtime";
    fs::create_symlink("../usr/share/zoneinfo/Europe/Berlin", link);
    EXPECT_EQ(local_time_zone(link), "Europe/Berlin");
    fs::remove(link);
    fs::create_symlink("/usr/share/zoneinfo/", link);
    EXPECT_EQ(local_time_zone(link), std::nullopt);
    fs::remove(link);
    std::ofstream(link) << "TZif";
    EXPECT_EQ(local_time_zone(link), std::nullopt);
    EXPECT_EQ(local_time_zone(dir.path() / "missing"), std::nullopt);
}

TEST(KnowledgeRoutine, UpsertBodyAndAnswer) {
    fakes::SignedInCloud cloud("org_a");
    cloud.fake.on("PUT", "/knowledge-routine", fakes::Answer::json(200, R"({"ok":true,"id":"r"})"));
    RoutineRequest req;
    req.enabled = false;
    req.hour = 3;
    req.project_id = Uuid::parse("11111111-0000-4000-8000-000000000001").value();
    req.project_name = "Plan";
    req.project_uid = "01UID";
    EXPECT_EQ(send_knowledge_routine(*cloud.access, req), R"({"id":"r","ok":true})");
    const auto reqs = cloud.fake.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "PUT");
    EXPECT_EQ(reqs[0].body,
              R"({"enabled":false,"hour":3,"projectId":"11111111-0000-4000-8000-000000000001",)"
              R"("projectName":"Plan","projectUid":"01UID","timezone":null})");
    req.hour.reset();
    cloud.fake.on("PUT", "/knowledge-routine", fakes::Answer::json(500, R"({"error":"x"})"));
    EXPECT_THROW(send_knowledge_routine(*cloud.access, req), Error);
}

class CommandTest : public test::LocalIndexFixture {};

TEST_F(CommandTest, ArgumentsAndUnknownHomeProject) {
    auto state = std::make_shared<db::AppState>(db::AppState{pool()});
    auto app = dispatch::testing::make_app(dispatch::testing::handler_of(&register_commands), {},
                                           dispatch::testing::context_with(state));
    using dispatch::testing::call;
    const std::string id = "11111111-0000-4000-8000-000000000009";
    EXPECT_FALSE(call(app, "knowledge_routine_set", R"({"homeProjectId":")" + id + R"("})").ok);
    EXPECT_FALSE(call(app, "knowledge_routine_set",
                      R"({"homeProjectId":")" + id + R"(","enabled":true,"hour":256})")
                     .ok);
    const auto a = call(app, "knowledge_routine_set",
                        R"({"homeProjectId":")" + id + R"(","enabled":true,"hour":null})");
    EXPECT_FALSE(a.ok);
    EXPECT_FALSE(a.body.empty());
}

struct CountingSeeder : KnowledgeSeeder {
    int seeded = 0;
    bool fail = false;
    void seed(const fs::path&) override {
        if (fail) throw Error("seeding failed");
        ++seeded;
    }
};

TEST(KnowledgeLayer, SeedsOnceAndRegistersUntilItWorks) {
    test::TempDir dir("halvo-knowledge");
    const fs::path state = dir.path() / ".halvo" / "knowledge.json";
    const Uuid home = Uuid::parse("11111111-0000-4000-8000-000000000001").value();
    CountingSeeder seeder;
    int sent = 0;
    bool cloud_up = false;
    RoutineRegistrar reg = [&](const Uuid&) {
        ++sent;
        if (!cloud_up) throw Error("cloud unreachable");
    };
    ensure_knowledge_layer(dir.path(), home, seeder, reg);
    auto s = nlohmann::json::parse(std::ifstream(state));
    EXPECT_EQ(s["seeded"], true);
    EXPECT_EQ(s["task_seeded"], false);
    const std::string at = s["seeded_at"];
    EXPECT_TRUE(at.ends_with("+00:00")) << at;
    cloud_up = true;
    ensure_knowledge_layer(dir.path(), home, seeder, reg);
    s = nlohmann::json::parse(std::ifstream(state));
    EXPECT_EQ(s["task_seeded"], true);
    EXPECT_EQ(s["seeded_at"], at);
    ensure_knowledge_layer(dir.path(), home, seeder, reg);
    EXPECT_EQ(seeder.seeded, 1);
    EXPECT_EQ(sent, 2);

    // Without a home project: seeded, nothing sent; a failed seeding writes nothing.
    test::TempDir other("halvo-knowledge2");
    ensure_knowledge_layer(other.path(), std::nullopt, seeder, reg);
    EXPECT_EQ(sent, 2);
    EXPECT_EQ(nlohmann::json::parse(
                  std::ifstream(other.path() / ".halvo" / "knowledge.json"))["task_seeded"],
              false);
    test::TempDir third("halvo-knowledge3");
    seeder.fail = true;
    EXPECT_THROW(ensure_knowledge_layer(third.path(), home, seeder, reg), Error);
    EXPECT_FALSE(fs::exists(third.path() / ".halvo" / "knowledge.json"));
}

}  // namespace
}  // namespace halvo::knowledge
