// The Space lookup of a document or collection path across the Spaces of a workspace.
#include "wiki/space_lookup.hpp"
#include "folders_fixture.hpp"

namespace halvo::wiki::testing {
namespace {

class SpaceLookup : public FoldersFixture {};

TEST_F(SpaceLookup, FindsTheSpaceThatHoldsThePathExactly) {
    put(space, {{"notes/plan.md", "---\nid: P\n---\nplan\n"}});
    put(other, {{"o.md", "---\nid: O\n---\no\n"}});
    pool().execute(
        "insert into collections (project_id, rel_path, name, schema) values ($1, 'Books', "
        "'Books', '{}')",
        {other.id});
    // A Space of another workspace that holds the same path.
    auto far_ws = pool()
                      .query_one(
                          "insert into workspaces (name, root_path) values ('F', '/x') "
                          "returning id")
                      .uuid("id");
    auto far = pool()
                   .query_one(
                       "insert into projects (workspace_id, name, slug) values ($1, 'f', "
                       "'f') returning id",
                       {far_ws})
                   .uuid("id");
    pool().execute(
        "insert into collections (project_id, rel_path, name, schema) values ($1, 'Far', 'Far', "
        "'{}')",
        {far});

    using K = HeldPathKind;
    struct Case {
        K kind;
        std::string path;
        std::optional<Uuid> only;
        std::optional<Uuid> answer;
    };
    const std::vector<Case> cases = {
        {K::Document, "notes/plan.md", std::nullopt, space.id},
        {K::Document, "notes/plan.md", space.id, space.id},
        {K::Document, "notes/plan.md", other.id, std::nullopt},
        {K::Document, "Notes/plan.md", std::nullopt, std::nullopt},
        {K::Document, "/notes/plan.md", std::nullopt, std::nullopt},
        {K::Collection, "Books", std::nullopt, other.id},
        {K::Document, "Books", std::nullopt, std::nullopt},
        {K::Collection, "notes/plan.md", std::nullopt, std::nullopt},
        {K::Collection, "Far", std::nullopt, std::nullopt},
        // Text that would change a built statement is only ever a bound value.
        {K::Document, "x' or '1'='1", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = find_space_holding_path(c.kind, c.path, pool(), workspace.id, c.only);
        ASSERT_EQ(got.has_value(), c.answer.has_value()) << c.path;
        if (got) {
            EXPECT_EQ(got->first, *c.answer) << c.path;
            EXPECT_EQ(got->second, c.path);
        }
    }
    EXPECT_EQ(held_path_kind("doc"), K::Document);
    EXPECT_EQ(held_path_kind("collection"), K::Collection);
}

}  // namespace
}  // namespace halvo::wiki::testing
