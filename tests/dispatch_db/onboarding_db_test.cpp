// onboarding_status against a migrated local index and the loopback fake cloud.
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "agent/manager.hpp"
#include "dispatch/context_helpers.hpp"
#include "fakes/cloud/fake_cloud.hpp"
#include "index_fixture.hpp"
#include "shell_commands/commands.hpp"

using namespace halvo;
using namespace halvo::dispatch::testing;

namespace {

class Onboarding : public test::IndexFixture {
  protected:
    void SetUp() override {
        IndexFixture::SetUp();
        env.set("HALVO_UNSAFE_ENV", "1");
        env.set("CLOUD_URL", fake.base_url());
        env.set("HOME", (server.root() / "home").string());
        env.set("PATH", (server.root() / "bin").string());
        env.set("HALVO_CLAUDE_BIN", std::nullopt);
        env.set("HALVO_CODEX_BIN", std::nullopt);
        auto s = state;
        auto manager = std::make_shared<agent::AgentManager>();
        auto ctx = dispatch::testing::context_with(s);
        ctx->agents.set(manager);
        app = make_app(dispatch::testing::handler_of(&shell_commands::register_commands), {}, ctx);
    }
    void members(int n) {
        nlohmann::json list = nlohmann::json::array();
        for (int i = 0; i < n; ++i)
            list.push_back({{"workos_user_id", "u" + std::to_string(i)}, {"role", "member"}});
        fake.on("GET", "/organizations/members", fakes::Answer::json(200, list.dump()));
    }
    nlohmann::json status() {
        auto a = call(app, "onboarding_status", "{}");
        EXPECT_TRUE(a.ok) << a.body;
        return a.ok ? nlohmann::json::parse(a.body) : nlohmann::json();
    }

    fakes::FakeCloud fake;
    shell::AppHandle app;
};

}  // namespace

TEST_F(Onboarding, SignedOutAnswersTheProfileFetchsError) {
    auto a = call(app, "onboarding_status", "{}");
    EXPECT_EQ(a, err("auth: no session"));
    auto bare = make_app(dispatch::testing::handler_of(&shell_commands::register_commands));
    EXPECT_FALSE(call(bare, "onboarding_status", "{}").ok);  // no agent manager registered
}

TEST_F(Onboarding, FlagsFromProfileEnginesDefaultsAndMembers) {
    sign_in("org_1");
    server.pool().execute("delete from agent_defaults");
    fake.on("GET", "/me/profile", fakes::Answer::json(200, R"({"onboardedAt":null})"));
    members(1);
    EXPECT_EQ(status(), nlohmann::json({{"onboardedAt", nullptr},
                                        {"needsEngineSetup", true},
                                        {"hasAnyDriver", false},
                                        {"joinedExistingOrg", false}}));
    members(2);
    EXPECT_EQ(status()["joinedExistingOrg"], true);

    // Claude Code found, no defaults row: a driver, still engine setup to do.
    auto claude = server.root() / "bin" / "claude";
    std::filesystem::create_directories(claude.parent_path());
    test::write_text(claude, "#!/bin/sh\n");
    ::chmod(claude.c_str(), 0755);
    auto s = status();
    EXPECT_EQ(s["hasAnyDriver"], true);
    EXPECT_EQ(s["needsEngineSetup"], true);
    server.pool().execute(
        "insert into agent_defaults (singleton, driver) values (true, 'claudeCode')");
    EXPECT_EQ(status()["needsEngineSetup"], false);

    // Onboarded: the members are not asked for.
    fake.on("GET", "/me/profile",
            fakes::Answer::json(200, R"({"onboardedAt":"2026-01-02T03:04:05Z"})"));
    fake.clear_log();
    s = status();
    EXPECT_EQ(s["onboardedAt"], "2026-01-02T03:04:05Z");
    EXPECT_EQ(s["joinedExistingOrg"], false);
    EXPECT_EQ(fake.count("GET", "/organizations/members"), 0u);
    EXPECT_EQ(fake.count("GET", "/me/profile"), 1u);
}
