// A migrated local index (one server per program, a fresh database per test) with a workspace of
// an organisation, Spaces and home projects made on demand, and a temporary workspace root.
#pragma once

#include <filesystem>
#include <string>

#include "cloud/session.hpp"
#include "core/text.hpp"
#include "session/store.hpp"
#include "support/local_index_fixture.hpp"
#include "support/test_support.hpp"

namespace halvo::test {

class WikiDbFixture : public LocalIndexFixture {
  protected:
    void SetUp() override {
        LocalIndexFixture::SetUp();
        use_private_credential_vault(env, data.path() / "xdg");
        env.set("HALVO_DATA_HOME", std::nullopt);
        auto org = pool().query_one(
            "insert into organizations (workos_org_id, name) values ('org_1', 'O') returning id");
        org_id = org.uuid("id");
        workspace = pool()
                        .query_one(
                            "insert into workspaces (name, root_path, organization_id) values "
                            "('W', $1, $2) returning id",
                            {root.path().string(), org_id})
                        .uuid("id");
    }
    // Signs the person user_1 in to the organisation (an access token whose claims name it).
    void sign_in(const std::string& org) {
        auto token = make_jwt(R"({"org_id":")" + org + R"("})");
        session::session_store(std::nullopt)
            ->save({token, "refresh", {"user_1", "ana@example.com", "Ana", std::nullopt}});
    }
    // A local identity (a `users` row).
    void add_user() {
        pool().execute("insert into users (name, email) values ('Ana', 'ana@example.com')");
    }
    // Makes the Space the home project's storage: a bound channel anchored to it.
    void store_in(const Uuid& hp, const Uuid& space) {
        auto channel = Uuid::v4();
        pool().execute(
            "insert into channel_cache (id, org_id, space_project_id) values ($1, 'org_1', $2)",
            {channel, space.hyphenated()});
        pool().execute("update home_projects set channel_id = $2 where id = $1", {hp, channel});
    }
    // A Space of the workspace with its folder (the workspace root joined with the slug).
    Uuid add_space(const std::string& slug) {
        std::filesystem::create_directories(root / slug);
        return pool()
            .query_one(
                "insert into projects (workspace_id, name, slug) values ($1, $2, $2) returning id",
                {workspace, slug})
            .uuid("id");
    }
    Uuid add_home_project(const std::string& name, const std::string& uid) {
        return pool()
            .query_one(
                "insert into home_projects (workspace_id, name, project_uid) values ($1, $2, $3) "
                "returning id",
                {workspace, name, uid})
            .uuid("id");
    }
    std::optional<std::string> folder_slug(const Uuid& hp) {
        return pool()
            .query_one("select folder_slug from home_projects where id = $1", {hp})
            .opt_text("folder_slug");
    }

    TempDir root{"halvo-wiki-root"};
    TempDir data{"halvo-wiki-data"};
    ScopedEnv env;
    // What the cloud calls take their token from: the stored session (no refresh).
    std::shared_ptr<cloud::StoredSessionAccess> access =
        std::make_shared<cloud::StoredSessionAccess>();
    Uuid org_id;
    Uuid workspace;
};

}  // namespace halvo::test
