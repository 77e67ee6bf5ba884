// Organisation rows, workspace lookups by organisation, and which Space's folder holds a path.
#include "spaces/person_owner.hpp"
#include "spaces/workspaces.hpp"

#include "spaces_fixture.hpp"

using namespace halvo;
using namespace halvo::spaces;

namespace {

class Rows : public test::SpacesFixture {};

TEST_F(Rows, UpsertOrganizationKeepsARealNameOverThePlaceholder) {
    auto first = upsert_organization(pool(), "org_9", "org_9");
    EXPECT_EQ(first.name, "org_9");
    auto named = upsert_organization(pool(), "org_9", "Acme");
    EXPECT_EQ(named.id, first.id);
    EXPECT_EQ(named.name, "Acme");
    EXPECT_EQ(upsert_organization(pool(), "org_9", "org_9").name, "Acme");
    EXPECT_EQ(organization_by_workos_id(pool(), "org_9")->id, first.id);
    EXPECT_FALSE(organization_by_workos_id(pool(), "org_none"));
    EXPECT_EQ(rec::write(named),
              R"({"id":")" + first.id.hyphenated() + R"(","workos_org_id":"org_9","name":"Acme"})");
}

TEST_F(Rows, WorkspacesOfAnOrganisationOldestFirst) {
    Uuid newer = add_workspace(dir / "b", "org_1", "2026-03-01");
    Uuid older = add_workspace(dir / "a", "org_1", "2026-01-01");
    auto org = organization_by_workos_id(pool(), "org_1")->id;
    auto list = workspaces_of_org(pool(), org);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, older);
    EXPECT_EQ(list[1].id, newer);
    EXPECT_EQ(oldest_workspace_of_org(pool(), org)->id, older);
    EXPECT_FALSE(oldest_workspace_of_org(pool(), Uuid::v4()));
    EXPECT_EQ(workspace_workos_org_id(pool(), newer), "org_1");
    EXPECT_EQ(workspace_workos_org_id(pool(), Uuid::v4()), std::nullopt);
    EXPECT_EQ(workspace_workos_org_id(pool(), add_workspace(dir / "c", std::nullopt)),
              std::nullopt);
    set_project_space_kind(pool(), Uuid::v4(), "team", std::nullopt);  // unknown: no error
    Uuid space = add_space(older, {"s"});
    Uuid team = Uuid::v4();
    set_project_space_kind(pool(), space, "team", team);
    EXPECT_EQ(project_by_id(pool(), space).space_kind, "team");
}

TEST(RelativeUnder, WindowsSpellingsCompareAlike) {
    using R = std::optional<std::pair<std::size_t, std::string>>;
    struct Case {
        const char* base;
        const char* target;
        R want;
    } cases[] = {
        {"C:\\Vault", "c:/vault/Notes/a.md", R{{2, "Notes/a.md"}}},
        {"\\\\?\\C:\\Vault", "c:/vault/Notes/a.md", R{{2, "Notes/a.md"}}},
        {"/c/Vault", "C:\\Vault\\Notes\\a.md", R{{2, "Notes/a.md"}}},
        {"/home/me/w/s", "/home/me/w/s/x/./y.md", R{{4, "x/y.md"}}},
        {"/home/me/w/s", "/home/me/w/s", std::nullopt},
        {"/home/me/w/s", "/home/me/w/s/../t/a.md", std::nullopt},
        {"/home/me/w/s", "/home/me/w/other/a.md", std::nullopt},
        {"", "/a/b", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(relative_under(c.base, c.target), c.want) << c.base;
}

TEST_F(Rows, ProjectForPathFindsTheDeepestSpaceFolder) {
    Uuid ws = add_workspace(dir / "root");
    Uuid outer = add_space(ws, {"outer"});
    Uuid inner = add_space(
        ws, {"inner", std::nullopt, std::nullopt, (dir / "root" / "outer" / "deep").string()});
    Uuid empty_root = add_space(ws, {"er"});
    pool().execute("update projects set root_path = '' where id = $1", {empty_root});
    add_space(ws, {"..", std::nullopt});  // not a folder name: holds nothing
    auto root = (dir / "root").string();

    EXPECT_EQ(project_for_path(pool(), root + "/outer/a/b.md"),
              std::make_pair(outer, std::string("a/b.md")));
    EXPECT_EQ(project_for_path(pool(), root + "/outer/deep/c.md"),
              std::make_pair(inner, std::string("c.md")));
    EXPECT_EQ(project_for_path(pool(), root + "/OUTER/a.md"),
              std::make_pair(outer, std::string("a.md")));
    EXPECT_EQ(project_for_path(pool(), root + "/er/x.md"),
              std::make_pair(empty_root, std::string("x.md")));
    EXPECT_EQ(project_for_path(pool(), root + "/outer"), std::nullopt);
    EXPECT_EQ(project_for_path(pool(), root + "/outer/../etc/passwd"), std::nullopt);
    EXPECT_EQ(project_for_path(pool(), "/elsewhere/a.md"), std::nullopt);

    // `project_with_folder` uses an empty root_path as it stands.
    auto with = project_with_folder(pool(), outer);
    EXPECT_EQ(with.folder, dir / "root" / "outer");
    EXPECT_EQ(project_with_folder(pool(), empty_root).folder, std::filesystem::path(""));
}

TEST(PlainFolderNames, OneFolderOnly) {
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "/abs", ".git", ".GIT"})
        EXPECT_FALSE(is_plain_folder_name(bad)) << bad;
    EXPECT_FALSE(is_plain_folder_name(std::string(256, 'a')));
    EXPECT_FALSE(is_plain_folder_name(std::string("a\0b", 3)));
    for (const char* good : {"personal", "My Notes", "ünï", ".hidden", "a..b"})
        EXPECT_TRUE(is_plain_folder_name(good)) << good;
    EXPECT_EQ(child_folder("/w", "s"), std::filesystem::path("/w/s"));
    EXPECT_THROW(child_folder("/w", "/etc"), Error);
}

// Person ownership by time: rows without an owner go to the first arrival until a second one.
TEST_F(Rows, OwnedSqlPlacesUnownedRowsByArrival) {
    add_user("user_a", "2026-01-01 10:00:00+00");
    add_user("user_b", "2026-01-01 12:00:00+00");
    pool().execute("insert into users (name, email, created_at) values ('l', 'l@x', '2025-01-01')");
    pool().execute(
        "create table owned (id int, owner_workos_user_id text, created_at timestamptz)");
    pool().execute(
        "insert into owned values (1, null, '2026-01-01 11:59:00+00'), (2, null, '2026-01-01 "
        "12:00:00+00'), (3, null, '2026-01-01 09:00:00+00'), (4, 'user_b', '2026-01-01'), (5, "
        "'gone', '2026-01-01'), (6, null, null)");
    auto ids = [&](const std::string& person) {
        std::vector<int> out;
        for (const auto& r : pool().query(
                 "select id from owned t where " + owned_sql("t", "$1") + " order by id", {person}))
            out.push_back(static_cast<int>(r.int64("id")));
        return out;
    };
    EXPECT_EQ(ids("user_a"), (std::vector<int>{1, 3, 6}));
    EXPECT_EQ(ids("user_b"), (std::vector<int>{4}));
    EXPECT_EQ(ids("stranger"), (std::vector<int>{}));
}

}  // namespace
