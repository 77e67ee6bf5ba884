// A migrated index with a signed-in organisation, the loopback fake cloud behind CLOUD_URL, and
// helpers that add home projects and Spaces.
#pragma once

#include "fakes/cloud/fake_cloud.hpp"
#include "index_fixture.hpp"

namespace halvo::test {

class ChannelsFixture : public IndexFixture {
  protected:
    void SetUp() override {
        IndexFixture::SetUp();
        env.set("HALVO_UNSAFE_ENV", "1");
        env.set("CLOUD_URL", fake.base_url());
        sign_in("org_1");
        workspace = add_workspace("org_1", (server.root() / "ws").string());
    }
    Uuid add_home_project(const std::string& name, const std::string& uid,
                          std::optional<Uuid> channel = std::nullopt,
                          std::optional<Uuid> in_workspace = std::nullopt) {
        return server.pool()
            .query_one(
                "insert into home_projects (workspace_id, name, project_uid, channel_id) values "
                "($1, $2, $3, $4) returning id",
                {in_workspace.value_or(workspace), name, uid, channel})
            .uuid("id");
    }
    Uuid add_space(const std::string& slug, std::optional<std::string> kind) {
        return server.pool()
            .query_one(
                "insert into projects (workspace_id, name, slug, space_kind) values ($1, $2, $2, "
                "$3) returning id",
                {workspace, slug, kind})
            .uuid("id");
    }

    fakes::FakeCloud fake;
    Uuid workspace;
};

}  // namespace halvo::test
