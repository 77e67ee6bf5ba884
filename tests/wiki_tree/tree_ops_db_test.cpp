// Folder creation, document delete with sub-page promotion, folder delete (never through a link),
// the move precheck and the reindex commands, through the dispatcher against real Spaces.
#include <gtest/gtest.h>

#include <re2/re2.h>

#include <cstdlib>

#include "core/text.hpp"
#include "tree_fixture.hpp"

namespace halvo::wiki {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class TreeOps : public test::TreeFixture {
  protected:
    json null_answer(const std::string& name, json args) { return ok_json(name, std::move(args)); }
    std::int64_t count(const std::string& sql) {
        return pool().query_one("select count(*) as n from (" + sql + ") q").int64("n");
    }
};

TEST_F(TreeOps, CreateFolderMakesSafeShortFoldersWithAPlaceholder) {
    struct Case {
        std::string asked, made;
    };
    const Case cases[] = {
        {"/a/b/c/", "a/b/c"}, {"what: now?", "what- now-"}, {"x/ends...", "x/ends"},
        {"...", "-"},         {"CON.notes", "CON-1.notes"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(null_answer("create_folder", {{"dirRel", c.asked}}), json()) << c.asked;
        EXPECT_TRUE(fs::is_regular_file(file(c.made + "/.gitkeep"))) << c.made;
        EXPECT_TRUE(has_row(c.made + "/.gitkeep")) << c.made;
    }
    EXPECT_FALSE(fs::exists(file("a/.gitkeep")));
    EXPECT_NE(git("ls-files").find("a/b/c/.gitkeep"), std::string::npos);
    // An existing folder: the placeholder is emptied.
    test::write_text(file("a/b/c/.gitkeep"), "junk");
    null_answer("create_folder", {{"dirRel", "a/b/c"}});
    EXPECT_EQ(test::read_text(file("a/b/c/.gitkeep")), "");
    // A long path gets shortened names, none below 8 units.
    const std::string long_path = std::string(120, 'p') + "/" + std::string(120, 'q');
    null_answer("create_folder", {{"dirRel", long_path}});
    bool found = false;
    for (const auto& line : text::split(git("ls-files"), '\n')) {
        if (!line.starts_with("ppp")) continue;
        found = true;
        const auto folder = line.substr(0, line.size() - std::string("/.gitkeep").size());
        EXPECT_LE(text::utf16_length(folder), 216u) << folder;
        for (const auto& name : text::split(folder, '/')) EXPECT_GE(name.size(), 8u) << folder;
    }
    EXPECT_TRUE(found);
    for (auto bad : {"a/../b", "./a", ".git/x", "a\\b", "c:/x"})
        EXPECT_EQ(err_text("create_folder", {{"dirRel", bad}}).rfind("invalid path: ", 0), 0u)
            << bad;
    EXPECT_EQ(err_text("create_folder", {{"dirRel", "//"}}), "path must not be empty: \"//\"");
    EXPECT_EQ(git("status --porcelain"), "");
}

TEST_F(TreeOps, DeletingADocumentPromotesItsSubPages) {
    seed({{"parent.md", "---\nid: P\ntitle: Parent\n---\np\n"},
          {"_inline/one.md", "---\nid: C1\ntitle: One\n---\n1\n"},
          {"_inline/two.md", "---\nid: C2\ntitle: Two\n---\n2\n"},
          {"two.md", "---\nid: T\ntitle: Taken\n---\nt\n"},
          {"img.png", "png"}});
    for (auto [child, parent] : {std::pair{"C1", "P"}, {"C2", "P"}, {"P", "G"}})
        pool().execute(
            "insert into doc_parent (project_id, child_doc_id, parent_doc_id) values ($1, $2, $3)",
            {space, std::string(child), std::string(parent)});
    EXPECT_EQ(null_answer("delete_doc", {{"relPath", "parent.md"}}), json());
    EXPECT_EQ(page_path("C1"), "one.md");
    EXPECT_TRUE(RE2::FullMatch(page_path("C2"), "two-[0-9a-z]{4}\\.md")) << page_path("C2");
    EXPECT_EQ(test::read_text(file("two.md")), "---\nid: T\ntitle: Taken\n---\nt\n");
    EXPECT_EQ(count("select 1 from doc_parent"), 0);
    EXPECT_FALSE(fs::exists(file("parent.md")));
    EXPECT_FALSE(has_row("parent.md"));
    // A file without a page, and a file already gone, are deleted all the same.
    null_answer("delete_doc", {{"relPath", "img.png"}});
    EXPECT_FALSE(fs::exists(file("img.png")));
    EXPECT_FALSE(has_row("img.png"));
    fs::remove(file("one.md"));
    null_answer("delete_doc", {{"relPath", "one.md"}});
    EXPECT_FALSE(has_row("one.md"));
    EXPECT_EQ(git("status --porcelain"), "");
    EXPECT_EQ(err_text("delete_doc", {{"relPath", ""}}), "path must not be empty: \"\"");
}

TEST_F(TreeOps, DeletingAFolderNeverFollowsALink) {
    test::TempDir outside{"halvo-outside"};
    test::write_text(outside.path() / "keep.txt", "precious");
    seed({{"f/a.md", "---\nid: A\n---\na\n"}, {"f/sub/b.md", "---\nid: B\n---\nb\n"}});
    fs::create_directory_symlink(outside.path(), file("f/sub/out"));
    fs::create_symlink(outside.path() / "keep.txt", file("f/kept-link.txt"));
    EXPECT_EQ(null_answer("delete_folder", {{"dirRel", "/f/"}}), json());
    EXPECT_FALSE(fs::exists(fs::symlink_status(file("f"))));
    EXPECT_EQ(test::read_text(outside.path() / "keep.txt"), "precious");
    EXPECT_FALSE(has_row("f/a.md"));
    EXPECT_FALSE(has_row("f/sub/b.md"));
    EXPECT_EQ(git("ls-files f"), "");
    // A folder reached through a link is not entered.
    fs::create_directory_symlink(outside.path(), file("via"));
    null_answer("delete_folder", {{"dirRel", "via/inner"}});
    fs::create_directories(outside.path() / "inner");
    test::write_text(outside.path() / "inner/x.txt", "x");
    null_answer("delete_folder", {{"dirRel", "via/inner"}});
    EXPECT_TRUE(fs::exists(outside.path() / "inner/x.txt"));
    // Nor is a file reached through a link deleted.
    null_answer("delete_doc", {{"relPath", "via/keep.txt"}});
    EXPECT_EQ(test::read_text(outside.path() / "keep.txt"), "precious");
    // A folder already gone still succeeds; the root is refused.
    null_answer("delete_folder", {{"dirRel", "gone"}});
    EXPECT_EQ(err_text("delete_folder", {{"dirRel", "/"}}), "path must not be empty: \"/\"");
    EXPECT_EQ(err_text("delete_folder", {{"dirRel", "a/.git"}}), "invalid path: \"a/.git\"");
}

TEST_F(TreeOps, MovePrecheckCountsLinksThatWouldStopResolving) {
    seed({{"a.md", "---\nid: A\ntitle: Alpha\n---\n[[Beta]] [[Gamma]] [[nowhere]] [[Alpha]]\n"},
          {"b.md", "---\nid: B\ntitle: Beta\n---\n[[Alpha]]\n"},
          {"g.md", "---\nid: G\ntitle: Gamma\n---\ng\n"}});
    auto check = [&](const std::string& rel) {
        return ok_json("doc_move_precheck", {{"relPath", rel}});
    };
    // Beta, Gamma and the self link resolve uniquely; the broken link is never read.
    EXPECT_EQ(check("a.md"), json({{"outgoing", 0}, {"backlinks", 0}}));
    EXPECT_EQ(check("A.md"), json({{"outgoing", 0}, {"backlinks", 0}}));
    // Another accessible Space with a page titled "gamma" makes [[Gamma]] ambiguous; one with
    // "alpha" makes b's link to Alpha ambiguous.
    const auto other = add_space("other");
    pool().execute(
        "insert into files (project_id, rel_path, content_hash) values ($1, 'x.md', 'h'), "
        "($1, 'y.md', 'h')",
        {other});
    pool().execute(
        "insert into pages (project_id, file_id, doc_id, rel_path, title) select $1, id, "
        "case rel_path when 'x.md' then 'X' else 'Y' end, rel_path, case rel_path when 'x.md' then "
        "'gamma' else 'ALPHA' end from files where project_id = $1",
        {other});
    EXPECT_EQ(check("a.md"), json({{"outgoing", 2}, {"backlinks", 1}}));
    // Losing access to that Space takes its pages out of the candidates again.
    pool().execute(
        "update projects set access_lost_at = now(), access_lost_reason = 'no-access' where id = "
        "$1",
        {other});
    EXPECT_EQ(check("a.md"), json({{"outgoing", 0}, {"backlinks", 0}}));
}

TEST_F(TreeOps, ReindexAndRescan) {
    seed({{"a.md", "---\nid: A\n---\na\n"},
          {"SKILL.md", "---\nid: S\n---\ns\n"},
          {"skills/x/SKILL.md", "---\nid: S2\n---\ns\n"},
          {"NOTSKILL.md", "n"}});
    auto answer = cmd("reindex_wiki", {{"projectId", space.hyphenated()}});
    ASSERT_TRUE(answer.ok) << answer.body;
    EXPECT_EQ(answer.body, "4");
    EXPECT_TRUE(has_row("skills/x/SKILL.md"));
    // A referenced Space is never rescanned; an unknown workspace answers 0.
    pool().execute(
        "insert into projects (workspace_id, name, slug, mode) values ($1, 'r', 'r', 'referenced')",
        {workspace});
    auto all = cmd("rescan_workspace_files", {{"workspaceId", workspace.hyphenated()}});
    ASSERT_TRUE(all.ok) << all.body;
    EXPECT_EQ(all.body, "4");
    auto none = cmd("rescan_workspace_files", {{"workspaceId", Uuid::v4().hyphenated()}});
    EXPECT_EQ(none.body, "0");
    EXPECT_FALSE(cmd("reindex_wiki", {{"projectId", Uuid::v4().hyphenated()}}).ok);
    // The first failing Space ends the rescan: one without a repository, then one never reached.
    add_space("broken");
    const auto third = add_space("third");
    git::init_on_main(root / "third");
    test::write_text(root / "third" / "t.md", "t");
    std::system(("git -C '" + (root / "third").string() + "' add -A && git -C '" +
                 (root / "third").string() + "' -c user.name=T -c user.email=t@t commit -qm t")
                    .c_str());
    auto failed = cmd("rescan_workspace_files", {{"workspaceId", workspace.hyphenated()}});
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.body, "open the project repo");
    EXPECT_EQ(count("select 1 from files where project_id = '" + third.hyphenated() + "'"), 0);
}

}  // namespace
}  // namespace halvo::wiki
