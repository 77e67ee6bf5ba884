// Security posture commands and the live-circle home projects against a migrated local index.
#include <nlohmann/json.hpp>

#include "index_fixture.hpp"
#include "live/live.hpp"
#include "shell_commands/commands.hpp"

using namespace halvo;
using namespace halvo::dispatch::testing;

namespace {

class PostureCommands : public test::IndexFixture {};

nlohmann::json file_postures(const std::filesystem::path& xdg) {
    auto text = test::read_text(xdg / "ai.halvo.desktop" / "security" / "settings.json");
    return nlohmann::json::parse(text)["workspace_postures"];
}

}  // namespace

TEST_F(PostureCommands, WorkspaceOfTheSessionAndTheMembersChoice) {
    auto app = app_with_state(dispatch::testing::handler_of(&shell_commands::register_commands));
    // Signed out, then signed in to an organisation without a local workspace.
    EXPECT_EQ(call(app, "security_posture_get", "{}"), err("no active organization"));
    EXPECT_EQ(call(app, "security_posture_set", R"({"posture":"sandboxed"})"),
              err("no active organization"));
    sign_in("org_1");
    EXPECT_EQ(call(app, "security_posture_get", "{}"),
              err("no local workspace for the session's organization"));
    add_workspace("org_2", "/w/other");
    Uuid ws = add_workspace("org_1", "/w/one");

    const std::string full =
        R"({"posture":"full_access","managed":false,"kernel_sandbox_supported":false,)"
        R"("org_allowed_engines":[]})";
    const std::string sandboxed =
        R"({"posture":"sandboxed","managed":false,"kernel_sandbox_supported":false,)"
        R"("org_allowed_engines":[]})";
    EXPECT_EQ(call(app, "security_posture_get", "{}"), ok(full));
    EXPECT_EQ(call(app, "security_posture_set", R"({"posture":"sandboxed"})"), ok(sandboxed));
    EXPECT_EQ(call(app, "security_posture_get", "{}"), ok(sandboxed));
    auto xdg = server.root() / "xdg";
    EXPECT_EQ(file_postures(xdg), nlohmann::json({{ws.hyphenated(), "sandboxed"}}));
    EXPECT_EQ(call(app, "security_posture_set", R"({"posture":"full_access"})"), ok(full));
    EXPECT_EQ(file_postures(xdg), nlohmann::json::object());
    for (std::string word : {"Sandboxed", " sandboxed", "sandboxed ", ""})
        EXPECT_EQ(call(app, "security_posture_set", nlohmann::json({{"posture", word}}).dump()),
                  err("unknown security posture: " + word));
    EXPECT_EQ(call(app, "security_posture_set", "{}"),
              err("command security_posture_set missing required key posture"));
    EXPECT_EQ(call(app, "security_posture_get", "{}"), ok(full));
}

TEST_F(PostureCommands, AnOrganisationPolicyFixesThePosture) {
    auto app = app_with_state(dispatch::testing::handler_of(&shell_commands::register_commands));
    sign_in("org_1");
    add_workspace("org_1", "/w/one");
    EXPECT_TRUE(call(app, "security_posture_set", R"({"posture":"full_access"})").ok);
    settings::OrgPolicy policy;
    policy.posture = settings::OrgPosture::sandboxed;
    policy.allowed_engines = {"codex"};
    settings::store_policy_cache("org:org_1", policy);
    EXPECT_EQ(call(app, "security_posture_get", "{}"),
              ok(R"({"posture":"sandboxed","managed":true,"kernel_sandbox_supported":false,)"
                 R"("org_allowed_engines":["codex"]})"));
    for (const char* word : {"sandboxed", "full_access", "nonsense"})
        EXPECT_EQ(call(app, "security_posture_set", nlohmann::json({{"posture", word}}).dump()),
                  err("this workspace's security posture is managed by your organization"));
}

TEST_F(PostureCommands, HomeProjectsWithALiveCircle) {
    live::reset_for_tests();
    auto app = app_with_state(dispatch::testing::handler_of(&shell_commands::register_commands));
    EXPECT_EQ(call(app, "circle_active_home_projects", "{}"), ok("[]"));
    Uuid ws = add_workspace("org_1", "/w/one");
    Uuid bound = Uuid::v4(), unbound = Uuid::v4(), quiet = Uuid::v4();
    auto hp = server.pool()
                  .query_one(
                      "insert into home_projects (workspace_id, name, project_uid, channel_id) "
                      "values ($1, 'A', 'p1', $2) returning id",
                      {ws, bound})
                  .uuid("id");
    server.pool().execute(
        "insert into home_projects (workspace_id, name, project_uid) values ($1, 'B', 'p2')", {ws});
    auto quiet_hp =
        server.pool()
            .query_one(
                "insert into home_projects (workspace_id, name, project_uid, channel_id) "
                "values ($1, 'C', 'p3', $2) returning id",
                {ws, quiet})
            .uuid("id");
    (void)quiet_hp;
    live::put_active_circle({bound, "2026-12-17T10:00:00Z", {"u1"}});
    live::put_active_circle({unbound, "2026-12-17T10:00:00Z", {"u2"}});
    live::put_active_circle({quiet, "2026-12-17T10:00:00Z", {}});  // nobody in it: does not count
    EXPECT_EQ(call(app, "circle_active_home_projects", "{}"), ok("[\"" + hp.hyphenated() + "\"]"));
    live::reset_for_tests();
}
