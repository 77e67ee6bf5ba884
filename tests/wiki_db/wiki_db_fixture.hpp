// A migrated local index (one server per program, a fresh database per test) with a workspace of
// an organisation, Spaces and home projects made on demand, and a temporary workspace root.
#pragma once

#include <filesystem>
#include <string>

#include "maintenance/local_index_fixture.hpp"
#include "support/test_support.hpp"

namespace halvo::test {

class WikiDbFixture : public LocalIndexFixture {
  protected:
    void SetUp() override {
        LocalIndexFixture::SetUp();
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
    Uuid org_id;
    Uuid workspace;
};

}  // namespace halvo::test
