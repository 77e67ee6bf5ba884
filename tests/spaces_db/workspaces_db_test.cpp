// Workspace and Space lookups, the Space folder rule and the signed-in organisation's workspace.
#include "spaces/workspaces.hpp"

#include "spaces_fixture.hpp"

using namespace halvo;
using namespace halvo::spaces;
using test::thrown_text;

namespace {

constexpr const char* kNoRows =
    "no rows returned by a query that expected to return at least one row";

class Workspaces : public test::SpacesFixture {};

TEST_F(Workspaces, WorkspaceAndSpacesById) {
    Uuid ws = add_workspace(dir / "root");
    Uuid bare = add_workspace(dir / "bare", std::nullopt);
    Uuid newer = add_space(ws, {"b", "team", std::nullopt, std::nullopt, "2026-03-01"});
    Uuid older = add_space(ws, {"a", std::nullopt, std::nullopt, "/srv/a", "2026-02-01"});
    pool().execute("update projects set space_access = 'roster' where id = $1", {newer});

    auto w = workspace_by_id(pool(), ws);
    EXPECT_EQ(w.root_path, (dir / "root").string());
    EXPECT_TRUE(w.organization_id.has_value());
    EXPECT_FALSE(workspace_by_id(pool(), bare).organization_id.has_value());
    EXPECT_EQ(thrown_text([&] { workspace_by_id(pool(), Uuid::v4()); }), kNoRows);
    EXPECT_EQ(thrown_text([&] { project_by_id(pool(), Uuid::v4()); }), kNoRows);

    auto list = workspace_spaces(pool(), ws);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, older);
    EXPECT_EQ(list[0].mode, "referenced");
    EXPECT_EQ(list[0].root_path, "/srv/a");
    EXPECT_EQ(list[0].space_kind, std::nullopt);
    EXPECT_EQ(list[1].id, newer);
    EXPECT_EQ(list[1].space_kind, "team");
    EXPECT_EQ(list[1].space_access, "roster");
    EXPECT_TRUE(workspace_spaces(pool(), Uuid::v4()).empty());

    // A narrower column list leaves space_access out.
    auto narrow = project_from_row(pool().query_one(
        "select id, workspace_id, name, slug, mode, root_path, space_kind from projects where id = "
        "$1",
        {newer}));
    EXPECT_EQ(narrow.space_access, std::nullopt);
}

TEST_F(Workspaces, OldestWorkspaceOfTheOrganisation) {
    Uuid older = add_workspace(dir / "one", "org_1", "2026-01-01");
    add_workspace(dir / "two", "org_1", "2026-02-01");
    EXPECT_EQ(org_workspace_id(pool(), "org_1"), older);
    EXPECT_EQ(thrown_text([&] { org_workspace_id(pool(), "org_2"); }),
              "no local workspace for the session's organization");
}

TEST_F(Workspaces, SessionWorkspace) {
    Uuid ws = add_workspace(dir / "one", "org_1");
    EXPECT_EQ(thrown_text([&] { session_workspace_id(*access, pool()); }),
              "no organization-scoped session");
    sign_in("user_1", std::nullopt);
    EXPECT_EQ(thrown_text([&] { session_workspace_id(*access, pool()); }),
              "no organization-scoped session");
    sign_in("user_1", "org_2");
    EXPECT_EQ(thrown_text([&] { session_workspace_id(*access, pool()); }),
              "no local workspace for the session's organization");
    sign_in("user_1", "org_1");
    EXPECT_EQ(session_workspace_id(*access, pool()), ws);
}

TEST(SpaceFolder, OwnRootElseWorkspaceRootAndSlug) {
    Uuid id = Uuid::v4();
    EXPECT_EQ(space_folder("/w", std::string("/elsewhere/x"), "x", id), "/elsewhere/x");
    EXPECT_EQ(space_folder("/w", std::nullopt, "notes", id), "/w/notes");
    EXPECT_EQ(space_folder("/w", std::string(), "notes", id), "/w/notes");
    for (const std::string& bad :
         std::vector<std::string>{"", ".", "..", "../etc", "a/b", "a\\b", std::string("a\0b", 3)})
        EXPECT_EQ(thrown_text([&] { space_folder("/w", std::nullopt, bad, id); }),
                  "project " + id.hyphenated() + " has no usable folder name")
            << bad;
    Workspace w{Uuid::v4(), std::nullopt, "W", "/w"};
    Project p{id, w.id, "N", "n", "managed", std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(space_folder(w, p), "/w/n");
}

}  // namespace
