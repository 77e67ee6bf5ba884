// The task commands' home project identity: the registered storage Space, the refusal in both
// languages and the resolver's own failures.
#include "copy/language.hpp"
#include "dispatch/error_text.hpp"
#include "index_fixture.hpp"
#include "tasks/task_steps.hpp"

using namespace halvo;
using namespace halvo::dispatch;
using namespace halvo::tasks;

namespace {

class TaskIdentity : public test::IndexFixture {
  protected:
    void SetUp() override {
        IndexFixture::SetUp();
        env.set("LANGUAGE", "en_US");
        copy::reset_ui_language_cache();
        ws = add_workspace("org_1", (server.root() / "ws").string());
    }
    void TearDown() override {
        copy::reset_ui_language_cache();
        IndexFixture::TearDown();
    }
    // A home project whose channel is anchored to a Space of that kind on this machine.
    Uuid home_in_space(const std::optional<std::string>& kind, const std::string& name) {
        space = server.pool()
                    .query_one(
                        "insert into projects (workspace_id, name, slug, space_kind) values ($1, "
                        "$2, $2, $3) returning id",
                        {ws, name, kind})
                    .uuid("id");
        Uuid channel = Uuid::v4();
        server.pool().execute(
            "insert into channel_cache (id, org_id, space_project_id) values ($1, 'org_1', $2)",
            {channel, space.hyphenated()});
        return server.pool()
            .query_one(
                "insert into home_projects (workspace_id, name, project_uid, channel_id) values "
                "($1, $2, 'uid-' || $2, $3) returning id",
                {ws, name, channel})
            .uuid("id");
    }
    std::string failure(const Uuid& home) {
        try {
            task_project_identity(server.pool(), spaces::StorageServices{}, home);
        } catch (const std::exception& e) {
            return error_message(e);
        }
        return "";
    }
    Uuid ws, space;
};

TEST_F(TaskIdentity, AnyRegisteredKindPasses) {
    for (const char* kind : {"team", "personal", "general", "project", "something-new"}) {
        Uuid home = home_in_space(std::string(kind), std::string("p-") + kind);
        auto id = task_project_identity(server.pool(), spaces::StorageServices{}, home);
        EXPECT_EQ(id.project_uid, std::string("uid-p-") + kind);
        EXPECT_EQ(id.space_id, space);
        EXPECT_EQ(id.name, std::string("p-") + kind);
    }
}

TEST_F(TaskIdentity, UnregisteredSpaceIsRefusedInTheUsersLanguage) {
    Uuid home = home_in_space(std::nullopt, "local");
    EXPECT_EQ(failure(home), "Share this project with your workspace to use tasks.");
    copy::remember_ui_locale("pt-BR");
    EXPECT_EQ(failure(home),
              "Compartilhe este projeto com sua área de trabalho para usar tarefas.");
    copy::remember_ui_locale("en");
    EXPECT_EQ(failure(home), "Share this project with your workspace to use tasks.");
}

TEST_F(TaskIdentity, ResolverFailuresPassThrough) {
    Uuid home = home_in_space(std::string("team"), "gone");
    server.pool().execute("update home_projects set access_lost_at = now() where id = $1", {home});
    EXPECT_EQ(failure(home),
              "You no longer have access to \"gone\". Your local files are untouched.");
    EXPECT_EQ(failure(Uuid::v4()),
              "no rows returned by a query that expected to return at least one row");
}

}  // namespace
