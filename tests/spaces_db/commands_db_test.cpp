// The workspace and project commands through the dispatcher: real folders and real repositories
// that the git command line accepts, the safe folder names, and the organisation of the session.
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>

#include "db/app_state.hpp"
#include "dispatch/context_helpers.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/invoke_helpers.hpp"
#include "fakes/cloud/fake_cloud.hpp"
#include "git/repository.hpp"
#include "git/staging.hpp"
#include "signout/signout.hpp"
#include "spaces/commands.hpp"
#include "spaces_fixture.hpp"

using namespace halvo;
using namespace halvo::dispatch::testing;
using nlohmann::json;

namespace {

std::pair<int, std::string> sh(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    std::array<char, 4096> buf{};
    while (auto n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    int status = ::pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

class Commands : public test::SpacesFixture {
  protected:
    void SetUp() override {
        SpacesFixture::SetUp();
        env.set("HALVO_UNSAFE_ENV", "1");
        env.set("CLOUD_URL", fake.base_url());
        auto s = std::make_shared<db::AppState>(db::AppState{pool()});
        app = make_app(handler_of(&spaces::register_commands, &signout::register_commands), {},
                       dispatch::testing::context_with(s));
    }
    Answer cmd(const std::string& name, const json& payload) {
        return call(app, name, payload.dump());
    }
    fakes::FakeCloud fake;
    shell::AppHandle app;
};

TEST_F(Commands, WorkspacesAndProjectsEndToEnd) {
    sign_in("user_1");
    Uuid ws0 = add_workspace(dir / "unused");
    (void)ws0;
    auto org =
        pool().query_one("select id from organizations where workos_org_id = 'org_1'").uuid("id");
    auto root = dir / "w1";

    // A relative root is refused before anything is made.
    auto rel = cmd("create_workspace",
                   {{"organizationId", org.hyphenated()}, {"name", "W"}, {"rootPath", "rel/w"}});
    EXPECT_FALSE(rel.ok);
    EXPECT_FALSE(std::filesystem::exists("rel"));

    auto made =
        cmd("create_workspace",
            {{"organizationId", org.hyphenated()}, {"name", "W1"}, {"rootPath", root.string()}});
    ASSERT_TRUE(made.ok) << made.body;
    auto ws = json::parse(made.body);
    EXPECT_EQ(ws["root_path"], root.string());
    EXPECT_TRUE(std::filesystem::is_directory(root));
    auto again =
        cmd("create_workspace",
            {{"organizationId", org.hyphenated()}, {"name", "W1"}, {"rootPath", root.string()}});
    EXPECT_FALSE(again.ok);
    EXPECT_TRUE(std::filesystem::is_directory(root));

    auto listed = json::parse(cmd("list_workspaces", {{"organizationId", org.hyphenated()}}).body);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1]["id"], ws["id"]);

    // Project slugs are one plain folder name.
    for (const char* bad : {"../escape", "/abs", ".", "..", "", "a/b", ".git"}) {
        auto r = cmd("create_project", {{"workspaceId", ws["id"]}, {"name", "X"}, {"slug", bad}});
        EXPECT_FALSE(r.ok) << bad;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "escape"));
    EXPECT_EQ(cmd("create_project",
                  {{"workspaceId", Uuid::v4().hyphenated()}, {"name", "X"}, {"slug", "x"}}),
              err("no rows returned by a query that expected to return at least one row"));

    auto project =
        cmd("create_project", {{"workspaceId", ws["id"]}, {"name", "Notes"}, {"slug", "notes"}});
    ASSERT_TRUE(project.ok) << project.body;
    auto p = json::parse(project.body);
    EXPECT_EQ(p["mode"], "managed");
    EXPECT_TRUE(p["root_path"].is_null());
    EXPECT_TRUE(p["space_kind"].is_null());
    EXPECT_TRUE(p["space_access"].is_null());
    auto folder = root / "notes";
    EXPECT_EQ(test::read_text(folder / ".git" / "HEAD"), "ref: refs/heads/main\n");
    EXPECT_FALSE(
        cmd("create_project", {{"workspaceId", ws["id"]}, {"name", "N2"}, {"slug", "notes"}}).ok);

    // A commit through the git layer; the command line reads and checks the repository.
    test::write_text(folder / "a.md", "# A\n");
    auto repo = git::open_exact(folder);
    auto index = git::index_for_staging(repo);
    git::add_path(index, "a.md");
    git::write_index(index);
    git::commit_index(repo, "halvo: add a.md", "Ada", "ada@example.com");
    auto [fsck_rc, fsck_out] = sh("git -C '" + folder.string() + "' fsck --strict");
    EXPECT_EQ(fsck_rc, 0) << fsck_out;
    auto [log_rc, log_out] = sh("git -C '" + folder.string() + "' log --format=%s");
    EXPECT_EQ(log_out, "halvo: add a.md\n");

    auto projects = json::parse(cmd("list_projects", {{"workspaceId", ws["id"]}}).body);
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0]["slug"], "notes");

    EXPECT_EQ(cmd("reveal_source", {{"projectId", p["id"]}}), err("not a referenced source"));
    EXPECT_EQ(cmd("upload_locate", {{"path", "/nowhere/a.md"}}), ok("null"));
    EXPECT_EQ(cmd("upload_locate", {{"path", (folder / "d" / "a.md").string()}}),
              ok(R"({"projectId":")" + p["id"].get<std::string>() + R"(","relPath":"d/a.md"})"));
}

TEST_F(Commands, ListOrganizationsMirrorsTheSessionsOrganisation) {
    sign_in("user_1", std::nullopt);
    EXPECT_EQ(cmd("list_organizations", json::object()), ok("[]"));

    sign_in("user_1", "org_7");
    fake.on("GET", "/me/organization", fakes::Answer::json(503, R"({"error":"down"})"));
    auto first = json::parse(cmd("list_organizations", json::object()).body);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]["name"], "org_7");

    // A row exists: the cloud is not asked again and the row is unchanged.
    fake.clear_log();
    fake.on("GET", "/me/organization", fakes::Answer::json(200, R"({"name":"Acme"})"));
    EXPECT_EQ(json::parse(cmd("list_organizations", json::object()).body), first);
    EXPECT_EQ(fake.count("GET", "/me/organization"), 0u);

    sign_in("user_1", "org_8");
    auto named = json::parse(cmd("list_organizations", json::object()).body);
    EXPECT_EQ(named[0]["name"], "Acme");
}

TEST_F(Commands, LogoutThroughTheDispatcher) {
    sign_in("user_1");
    Uuid ws = add_workspace(dir / "root");
    Uuid personal = add_space(ws, {"personal", "personal", "user_1"});
    EXPECT_EQ(cmd("logout", json::object()), ok("null"));
    EXPECT_EQ(pool()
                  .query_one("select access_lost_reason from projects where id = $1", {personal})
                  .opt_text("access_lost_reason"),
              "other-account");
    EXPECT_EQ(cmd("ensure_local_identity", json::object()), ok("null"));
}

TEST_F(Commands, LocalIdentityMirrorAndSoleIdentity) {
    EXPECT_EQ(cmd("ensure_local_identity", json::object()), ok("null"));
    EXPECT_EQ(cmd("person_is_sole_identity", json::object()), ok("false"));
    sign_in("user_1");
    auto mirrored = cmd("ensure_local_identity", json::object());
    ASSERT_TRUE(mirrored.ok) << mirrored.body;
    auto person = json::parse(mirrored.body);
    EXPECT_EQ(person["workos_user_id"], "user_1");
    EXPECT_EQ(person["email"], "user_1@example.com");
    EXPECT_EQ(person["name"], "A");
    EXPECT_EQ(cmd("person_is_sole_identity", json::object()), ok("true"));
    // Mirrored again: the same row, and the caches record names the person once.
    EXPECT_EQ(json::parse(cmd("ensure_local_identity", json::object()).body)["id"], person["id"]);
    EXPECT_EQ(pool()
                  .query_one("select workos_user_id from person_caches where org_id = 'org_1'")
                  .text("workos_user_id"),
              "user_1");
    add_user("user_2", "2026-02-01");
    EXPECT_EQ(cmd("person_is_sole_identity", json::object()), ok("false"));
}

}  // namespace
