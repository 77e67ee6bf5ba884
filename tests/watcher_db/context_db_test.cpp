// The workspace context through the dispatcher against the real server and the loopback fake
// cloud: the organisation's workspace, the Personal Space's registration (adopted, foreign,
// converged) and the "general" seed; and list_files.
#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "context_helpers.hpp"
#include "db/app_state.hpp"
#include "fakes/cloud/fake_cloud.hpp"
#include "invoke_helpers.hpp"
#include "pipeline_fixture.hpp"
#include "spaces_fixture.hpp"
#include "vault/file_rows.hpp"
#include "watcher/commands.hpp"
#include "watcher/registry.hpp"
#include "watcher/wiki_context.hpp"
#include "watcher/workspace_watch.hpp"

namespace halvo::watcher {
namespace {

using dispatch::testing::call;
using dispatch::testing::err;

class Context : public test::SpacesFixture {
  protected:
    void SetUp() override {
        SpacesFixture::SetUp();
        env.set("HALVO_UNSAFE_ENV", "1");
        env.set("CLOUD_URL", fake.base_url());
        env.set("HALVO_DATA_HOME", (dir / "vault").string());
        fake.on("GET", "/spaces", fakes::Answer::json(200, "[]"));
        org = pool()
                  .query_one(
                      "insert into organizations (workos_org_id, name) values ('org_1', 'Org') "
                      "returning id")
                  .uuid("id");
        services->sync = sync;
        ctx = dispatch::testing::context_with(std::make_shared<db::AppState>(db::AppState{pool()}));
        ctx->watcher_services.set(services);
        app =
            dispatch::testing::make_app(dispatch::testing::handler_of(&register_commands), {}, ctx);
    }
    nlohmann::json context() {
        auto answer = call(app, "ensure_wiki_context",
                           nlohmann::json{{"organizationId", org.hyphenated()}}.dump());
        EXPECT_TRUE(answer.ok) << answer.body;
        return nlohmann::json::parse(answer.body);
    }
    std::optional<std::string> kind_of(const std::string& id) {
        return pool()
            .query_one("select space_kind from projects where id = $1::uuid", {id})
            .opt_text("space_kind");
    }

    fakes::FakeCloud fake;
    Uuid org;
    std::shared_ptr<RecordingSyncTrigger> sync = std::make_shared<RecordingSyncTrigger>();
    std::shared_ptr<WatcherServices> services = std::make_shared<WatcherServices>();
    std::shared_ptr<context::AppContext> ctx;
    shell::AppHandle app;
};

TEST_F(Context, FirstCallMakesTheWorkspaceRegistersThePersonalAndSeedsGeneral) {
    sign_in("user_1");
    std::vector<std::string> asked;
    services->adopt_personal_space_cloud = [&](const std::string& id, const std::string& name) {
        asked.push_back(id + " " + name);
        return records::Space{id, "personal", name};
    };
    auto first = context();
    ASSERT_EQ(first.size(), 3u);
    const std::string ws = first["workspace_id"], personal = first["project_id"];
    EXPECT_EQ(first["project_name"], "Personal");
    EXPECT_EQ(call(app, "ensure_wiki_context",
                   nlohmann::json{{"organizationId", org.hyphenated()}}.dump())
                  .body.rfind("{\"workspace_id\":\"" + ws + "\",\"project_id\":", 0),
              0u);
    auto row = pool().query_one("select name, root_path from workspaces where id = $1::uuid", {ws});
    EXPECT_EQ(row.text("name"), "Workspace");
    EXPECT_EQ(row.text("root_path"), (dir / "vault" / org.hyphenated()).string());
    EXPECT_EQ(asked, (std::vector<std::string>{personal + " Personal"}));
    EXPECT_EQ(kind_of(personal), "personal");
    EXPECT_EQ(sync->take(), (std::vector<RecordingSyncTrigger::Message>{
                                {*Uuid::parse(personal), std::string("space-registered")}}));
    EXPECT_EQ(pool()
                  .query_one("select count(*) as n from home_projects where workspace_id = "
                             "$1::uuid and name = 'general'",
                             {ws})
                  .int64("n"),
              1);
    // A second call finds everything in place and asks the cloud nothing.
    auto second = context();
    EXPECT_EQ(second, first);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(pool().query_one("select count(*) as n from home_projects").int64("n"), 1);
}

TEST_F(Context, NobodySignedInFailsWithTheSignInMessage) {
    EXPECT_EQ(call(app, "ensure_wiki_context",
                   nlohmann::json{{"organizationId", org.hyphenated()}}.dump()),
              err("sign in to open your Personal space"));
}

TEST_F(Context, AForeignOrUnreadableAdoptionLeavesTheLocalPersonalUnregistered) {
    sign_in("user_1");
    // The cloud route itself: an id that is not a UUID.
    fake.on(
        "POST", "/spaces/personal/adopt",
        fakes::Answer::json(200, R"({"project_id":"not-a-uuid","kind":"personal","name":"P"})"));
    auto first = context();
    EXPECT_EQ(kind_of(first["project_id"]), std::nullopt);
    auto sent = fake.requests();
    auto adopt = std::find_if(sent.begin(), sent.end(), [](const fakes::LoggedRequest& r) {
        return r.target == "/spaces/personal/adopt";
    });
    ASSERT_NE(adopt, sent.end());
    EXPECT_EQ(nlohmann::json::parse(adopt->body),
              (nlohmann::json{{"projectId", first["project_id"]}, {"name", "Personal"}}));
    // Another Space of the person's: the converge gives the Space to answer with.
    const std::string other = Uuid::v4().hyphenated();
    fake.on("POST", "/spaces/personal/adopt",
            fakes::Answer::json(
                200, R"({"project_id":")" + other + R"(","kind":"personal","name":"P"})"));
    auto converged_id = Uuid::v4();
    services->converge_personal_space = [&](const db::Pool&, const spaces::Project& local,
                                            const Uuid& cloud) -> std::optional<spaces::Project> {
        EXPECT_EQ(cloud.hyphenated(), other);
        auto p = local;
        p.id = converged_id;
        p.name = "Theirs";
        return p;
    };
    auto second = context();
    EXPECT_EQ(second["project_id"], converged_id.hyphenated());
    EXPECT_EQ(second["project_name"], "Theirs");
}

TEST_F(Context, AWorkspaceWithAnyHomeProjectOrAKnownGeneralChannelGetsNoSeed) {
    sign_in("user_1");
    services->adopt_personal_space_cloud = [](const std::string& id, const std::string& name) {
        return records::Space{id, "personal", name};
    };
    auto root = dir / "vault" / org.hyphenated();
    auto ws = add_workspace(root, "org_1");
    add_home_project(ws, "design");
    EXPECT_EQ(context()["workspace_id"], ws.hyphenated());
    EXPECT_EQ(pool()
                  .query_one("select count(*) as n from home_projects where name = 'general'")
                  .int64("n"),
              0);
}

TEST_F(Context, ListFilesGivesTheSpaceRowsInPathOrder) {
    auto root = dir / "ws";
    auto ws = add_workspace(root, "org_1");
    auto space = add_space(ws, {"wiki"});
    vault::upsert_file_row(pool(), space, "b.md", "h2", std::string(40, 'a'));
    vault::upsert_local_only_file(pool(), space, "a.env", "local:1:2", "secret");
    auto answer = call(app, "list_files", nlohmann::json{{"projectId", space.hyphenated()}}.dump());
    ASSERT_TRUE(answer.ok) << answer.body;
    auto rows = nlohmann::json::parse(answer.body);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["rel_path"], "a.env");
    EXPECT_EQ(rows[0]["local_only"], true);
    EXPECT_TRUE(rows[0]["last_commit"].is_null());
    EXPECT_EQ(rows[1]["rel_path"], "b.md");
    EXPECT_EQ(
        call(app, "list_files", nlohmann::json{{"projectId", Uuid::v4().hyphenated()}}.dump()).body,
        "[]");
}

}  // namespace
}  // namespace halvo::watcher

namespace halvo::watcher {
namespace {

using namespace std::chrono_literals;

// The application running headless: the first context call starts the workspace's watch, and
// files made, edited, renamed and removed with shell commands in the Personal Space reach the
// index and the front end without any command.
TEST_F(Context, TheHeadlessApplicationIndexesShellChangesAfterTheFirstContextCall) {
    sign_in("user_1");
    add_user("user_1");
    services->adopt_personal_space_cloud = [](const std::string& id, const std::string& name) {
        return records::Space{id, "personal", name};
    };
    auto registry = std::make_shared<WatcherRegistry>();
    ctx->watchers.set(registry);
    // The listener may still hear the watch after this test's body has returned: it owns what it
    // writes to.
    struct Heard {
        std::mutex mu;
        std::vector<std::string> changed;
    };
    auto heard = std::make_shared<Heard>();
    app.listen([heard](const std::string&, const std::string& event, const std::string& payload) {
        std::lock_guard lk(heard->mu);
        if (event == "file-changed") heard->changed.push_back(payload);
    });
    auto first = context();
    auto personal = *Uuid::parse(std::string(first["project_id"]));
    EXPECT_EQ(registry->watches.size(), 1u);
    auto folder = pool()
                      .query_one(
                          "select w.root_path || '/' || p.slug as f from projects p join "
                          "workspaces w on w.id = p.workspace_id where p.id = $1",
                          {personal})
                      .text("f");
    auto rows_are = [&](const std::set<std::string>& want) {
        auto limit = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < limit) {
            std::set<std::string> have;
            for (const auto& f : vault::list_indexed_files(pool(), personal))
                have.insert(f.rel_path);
            if (have == want) return true;
            std::this_thread::yield();
        }
        return false;
    };
    test::run("cd " + test::quoted(folder) + " && echo hello > note.md");
    EXPECT_TRUE(rows_are({"note.md"}));
    test::run("cd " + test::quoted(folder) +
              " && mkdir -p d && echo x >> note.md && mv note.md d/moved.md");
    EXPECT_TRUE(rows_are({"d/moved.md"}));
    test::run("cd " + test::quoted(folder) + " && rm -r d");
    EXPECT_TRUE(rows_are({}));
    {
        std::lock_guard lk(heard->mu);
        EXPECT_FALSE(heard->changed.empty());
    }
    // A second call for the watched workspace starts nothing more.
    context();
    EXPECT_EQ(registry->watches.size(), 1u);
}

// The watch in the application's registry keeps the application only weakly: once the last
// handle of a headless application is gone, its workspace watch (and its OS watch and coalescing
// task) goes with it.
TEST_F(Context, TheWatchIsReleasedWithTheApplication) {
    sign_in("user_1");
    add_user("user_1");
    services->adopt_personal_space_cloud = [](const std::string& id, const std::string& name) {
        return records::Space{id, "personal", name};
    };
    std::weak_ptr<WorkspaceWatch> watch;
    {
        auto registry = std::make_shared<WatcherRegistry>();
        ctx->watchers.set(registry);
        context();
        std::lock_guard lk(registry->mu);
        ASSERT_EQ(registry->watches.size(), 1u);
        watch = registry->watches.begin()->second;
    }
    ASSERT_FALSE(watch.expired());
    // The application owns its context; the fixture lets go of its own reference to it too.
    app = shell::AppHandle();
    ctx.reset();
    // The sweeps the first call spawned may still be running; none of them holds the application.
    auto limit = std::chrono::steady_clock::now() + 30s;
    while (!watch.expired() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace halvo::watcher
