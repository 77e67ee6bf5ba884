// Reference rewriting: wikilinks by the five matching rules with the preferred Space first,
// Markdown links and images, angle-bracket and bare paths, code kept, notes for what stays plain;
// and the loading from the index, which never fails its caller.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "docref/doc_refs.hpp"
#include "support/local_index_fixture.hpp"

namespace halvo::docref {
namespace {
namespace fs = std::filesystem;

const Uuid kU = Uuid::parse("11111111-0000-4000-8000-000000000001").value();
const Uuid kV = Uuid::parse("11111111-0000-4000-8000-000000000002").value();
const Uuid kInner = Uuid::parse("11111111-0000-4000-8000-000000000003").value();

class Rewrite : public ::testing::Test {
  protected:
    void SetUp() override {
        base = fs::temp_directory_path() /
               ("halvo-docref-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base);
        space = (base / "Space").string();
        for (const char* f :
             {"docs/r.md", "My Folder/x y.md", "img/c.png", ".agents/notes.md", "Inner/deep.md"})
            touch(base / "Space" / f);
        touch(base / "Other" / "o.md");
        ctx.roots = {{kInner, (base / "Space" / "Inner").string()},
                     {kU, space},
                     {kV, (base / "Other").string()}};
        ctx.docs = {{kU,
                     {{"P1", "Notes/Plan.md", "Plan", {}},
                      {"P2", "Projects/meeting-note.md", {}, {}},
                      {"P3", "b/Dup.md", "Dup", {}},
                      {"P4", "a/Dup.md", "Dup", {}}}},
                    {kV, {{"Q1", "Elsewhere.md", "Elsewhere", {}}}}};
    }
    void TearDown() override { fs::remove_all(base); }
    static void touch(const fs::path& p) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    std::string run(const std::string& text) {
        notes.clear();
        return rewrite_doc_refs(text, ctx, notes);
    }
    std::string u() const { return kU.hyphenated(); }
    fs::path base;
    std::string space;
    DocRefContext ctx;
    std::vector<ReferenceNote> notes;
};

TEST_F(Rewrite, Wikilinks) {
    EXPECT_EQ(run("no references here, a/b/c."), "no references here, a/b/c.");
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(
        run("[[Plan|the plan]] and [[Plan]]"),
        "[the plan](doc:" + u() + "/Notes/Plan.md) and [Plan](doc:" + u() + "/Notes/Plan.md)");
    EXPECT_EQ(run("[[note]]"), "[note](doc:" + u() + "/Projects/meeting-note.md)");
    EXPECT_EQ(run("[[Dup]]"), "[Dup](doc:" + u() + "/a/Dup.md)");
    EXPECT_EQ(run("[[Elsewhere]]"), "[Elsewhere](doc:" + kV.hyphenated() + "/Elsewhere.md)");
    for (const char* same :
         {"[[Missing]]", "[[   ]]", "[[|label]]", "`[[Plan]]`", "```\n[[Plan]]\n```\n", "[[Plan"})
        EXPECT_EQ(run(same), same);
    EXPECT_EQ(run("`` x ` [[Plan]]"), "`` x ` [Plan](doc:" + u() + "/Notes/Plan.md)");
}

TEST_F(Rewrite, MarkdownLinksAndImages) {
    EXPECT_EQ(run("[report](" + space + "/docs/r.md:12)"), "[report](doc:" + u() + "/docs/r.md)");
    EXPECT_EQ(run("[x](<" + space + "/My Folder/x y.md> \"Title\")"),
              "[x](doc:" + u() + "/My Folder/x y.md \"Title\")");
    EXPECT_EQ(run("[x](file://" + space + "/docs/r.md)"), "[x](doc:" + u() + "/docs/r.md)");
    EXPECT_EQ(run("[x](/tmp/elsewhere/x.md)"), "x");
    EXPECT_EQ(notes, (std::vector<ReferenceNote>{{"/tmp/elsewhere/x.md", false}}));
    EXPECT_EQ(run("[](/tmp/elsewhere/x.md)"), "[](/tmp/elsewhere/x.md)");
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(run("[notes](.agents/notes.md)"), "notes");
    EXPECT_EQ(notes, (std::vector<ReferenceNote>{{".agents/notes.md", true}}));
    for (const char* same : {"[notes](docs/notes.md)", "[d](doc:U/x.md)", "[w](https://x.io/a)"})
        EXPECT_EQ(run(same), same);
    EXPECT_EQ(run("![chart](" + space + "/img/missing.png)"),
              "![chart](doc:" + u() + "/img/missing.png)");
    EXPECT_EQ(run("![chart](/tmp/out/c.png)"), "chart");
    EXPECT_EQ(run("[a](" + space + "/../Space/docs/r.md)"), "a");
}

TEST_F(Rewrite, AngleAndBarePaths) {
    EXPECT_EQ(run("See " + space + "/docs/r.md, then"),
              "See [r.md](doc:" + u() + "/docs/r.md), then");
    EXPECT_EQ(run("(" + space + "/My Folder/x y.md)"),
              "([x y.md](doc:" + u() + "/My Folder/x y.md))");
    EXPECT_EQ(run("at " + space + "/docs/r.md:3:4 here"),
              "at [r.md](doc:" + u() + "/docs/r.md) here");
    EXPECT_EQ(run("<" + space + "/docs/r.md>"), "[r.md](doc:" + u() + "/docs/r.md)");
    EXPECT_EQ(run("bare /tmp/elsewhere/x.md stays"), "bare /tmp/elsewhere/x.md stays");
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(run("<" + std::string("/tmp/elsewhere/x.md") + ">"), "</tmp/elsewhere/x.md>");
    EXPECT_EQ(notes, (std::vector<ReferenceNote>{{"/tmp/elsewhere/x.md", false}}));
    EXPECT_EQ(run("x" + space + "/docs/r.md"), "x" + space + "/docs/r.md");
    EXPECT_EQ(run(space + "/docs/missing.md"), space + "/docs/missing.md");
    EXPECT_EQ(run(space + "/.agents/notes.md"), space + "/.agents/notes.md");
    EXPECT_EQ(notes, (std::vector<ReferenceNote>{{space + "/.agents/notes.md", true}}));
    EXPECT_EQ(run(space + "/Inner/deep.md"), "[deep.md](doc:" + kInner.hyphenated() + "/deep.md)");
    // Letter case is compared exactly.
    std::string upper = space;
    upper.back() = 'E';
    EXPECT_EQ(run(upper + "/docs/r.md"), upper + "/docs/r.md");
}

TEST(DocRefHelpers, LineSuffixesAndAgentPaths) {
    EXPECT_EQ(strip_line_suffix("a/b.md:12"), "a/b.md");
    EXPECT_EQ(strip_line_suffix("a/b.md:12:3"), "a/b.md");
    EXPECT_EQ(strip_line_suffix("a/b.md:"), "a/b.md:");
    EXPECT_EQ(strip_line_suffix("C:12"), "C:12");
    EXPECT_EQ(strip_line_suffix("a:x"), "a:x");
    EXPECT_TRUE(is_agent_path("AGENTS.md"));
    EXPECT_TRUE(is_agent_path("p/AGENTS.md"));
    EXPECT_TRUE(is_agent_path("p/.halvo/x"));
    EXPECT_FALSE(is_agent_path("p/agents.md"));
    EXPECT_FALSE(is_agent_path("p/.agentsx/a"));
}

class Resolve : public test::LocalIndexFixture {};

TEST_F(Resolve, LoadsSpacesAndPagesAndNeverFails) {
    const auto root = fs::temp_directory_path() / ("halvo-docref-db-" + std::to_string(::getpid()));
    fs::create_directories(root / "s" / "docs");
    std::ofstream(root / "s" / "docs" / "r.md") << "x";
    const Uuid ws = pool()
                        .query_one(
                            "insert into workspaces (name, root_path) values ('W', $1) "
                            "returning id",
                            {root.string()})
                        .uuid("id");
    const Uuid sp = pool()
                        .query_one(
                            "insert into projects (workspace_id, name, slug) values ($1, "
                            "'S', 's') returning id",
                            {ws})
                        .uuid("id");
    const auto f = pool().query_one(
        "insert into files (project_id, rel_path, content_hash) values "
        "($1, 'docs/r.md', 'h') returning id",
        {sp});
    pool().execute(
        "insert into pages (file_id, project_id, doc_id, rel_path, title, aliases) "
        "values ($1, $2, 'D', 'docs/r.md', 'Report', '{\"the report\",x}')",
        {f.uuid("id"), sp});
    const std::string link = "[r.md](doc:" + sp.hyphenated() + "/docs/r.md)";
    auto r = resolve_doc_refs(
        pool(), "[[the report|r.md]] " + (root / "s" / "docs" / "r.md").string(), std::nullopt);
    EXPECT_EQ(r.text, link + " " + link);
    pool().close();
    r = resolve_doc_refs(pool(), "[[Report]]", sp);
    EXPECT_EQ(r.text, "[[Report]]");
    EXPECT_TRUE(r.notes.empty());
    fs::remove_all(root);
}

}  // namespace
}  // namespace halvo::docref
