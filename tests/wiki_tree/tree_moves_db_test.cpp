// Moves of documents and files through the dispatcher against a real Space: no-op moves, created
// folders, links of other documents and relative links following, collisions that never replace,
// case-only renames, and the guarded landing of a rewritten document.
#include <gtest/gtest.h>

#include <re2/re2.h>

#include "tree_fixture.hpp"
#include "wiki/doc_moves.hpp"
#include "wiki/doc_write.hpp"
#include "wiki/relative_links.hpp"
#include "wiki/space_context.hpp"

namespace halvo::wiki {
namespace {

namespace fs = std::filesystem;

class TreeMoves : public test::TreeFixture {};

TEST_F(TreeMoves, NoOpMovesAnswerTheSourcePath) {
    // Onto itself: nothing is looked up, not even the Space.
    auto a =
        cmd("move_doc",
            {{"projectId", Uuid::v4().hyphenated()}, {"fromRel", "a/b.md/"}, {"toRel", "a/b.md"}});
    ASSERT_TRUE(a.ok) << a.body;
    EXPECT_EQ(a.body, "\"a/b.md\"");
    // A missing source, or a folder, moves nothing.
    EXPECT_EQ(move("move_doc", "none.md", "x/none.md"), "none.md");
    fs::create_directories(file("dir"));
    EXPECT_EQ(move("move_file", "dir", "other"), "dir");
    EXPECT_FALSE(fs::exists(file("other")));
    EXPECT_EQ(err_text("move_doc", {{"fromRel", "/"}, {"toRel", "a.md"}}),
              "path must not be empty: \"/\"");
    EXPECT_EQ(err_text("move_doc", {{"fromRel", "a.md"}, {"toRel", "../a.md"}}),
              "invalid path: \"../a.md\"");
}

TEST_F(TreeMoves, ADocumentMoveCarriesLinksAndRelativeLinks) {
    seed(
        {{"notes/a.md", "---\nid: A\ntitle: Alpha\n---\n![p](pic.png) [f](../attachments/f.pdf)\n"},
         {"notes/pic.png", "png"},
         {"attachments/f.pdf", "pdf"},
         {"b.md", "---\nid: B\ntitle: Beta\n---\nsee [[notes/a]]\n"}});
    EXPECT_EQ(move("move_doc", "notes/a.md", "archive/2024/a.md"), "archive/2024/a.md");
    EXPECT_FALSE(fs::exists(file("notes/a.md")));
    EXPECT_EQ(test::read_text(file("archive/2024/a.md")),
              "---\nid: A\ntitle: Alpha\n---\n![p](../../notes/pic.png) "
              "[f](../../attachments/f.pdf)\n");
    EXPECT_EQ(test::read_text(file("b.md")),
              "---\nid: B\ntitle: Beta\n---\nsee [[archive/2024/a]]\n");
    EXPECT_EQ(page_path("A"), "archive/2024/a.md");
    EXPECT_TRUE(has_row("archive/2024/a.md"));
    EXPECT_FALSE(has_row("notes/a.md"));
    EXPECT_EQ(git("status --porcelain"), "");

    // A rename inside one folder leaves the relative links; move_file never rewrites them.
    EXPECT_EQ(move("move_doc", "archive/2024/a.md", "archive/2024/z.md"), "archive/2024/z.md");
    EXPECT_EQ(move("move_file", "archive/2024/z.md", "z.md"), "z.md");
    EXPECT_EQ(test::read_text(file("z.md")),
              "---\nid: A\ntitle: Alpha\n---\n![p](../../notes/pic.png) "
              "[f](../../attachments/f.pdf)\n");
    EXPECT_EQ(test::read_text(file("b.md")), "---\nid: B\ntitle: Beta\n---\nsee [[z]]\n");
    EXPECT_EQ(git("status --porcelain"), "");
}

TEST_F(TreeMoves, TakenNamesGetSuffixesAndNothingIsReplaced) {
    seed({{"a.md", "---\nid: A\n---\nmine\n"}, {"t/a.md", "theirs\n"}});
    fs::create_directories(file("t/dir.md"));
    test::write_text(file("b.md"), "---\nid: B\n---\nb\n");
    const RE2 suffixed("t/a-[0-9a-hjkmnp-tv-z]{4}\\.md");
    const auto first = move("move_doc", "a.md", "t/a.md");
    EXPECT_TRUE(RE2::FullMatch(first, suffixed)) << first;
    EXPECT_EQ(test::read_text(file("t/a.md")), "theirs\n");
    EXPECT_EQ(test::read_text(file(first)), "---\nid: A\n---\nmine\n");
    // A folder of the wanted name is taken too.
    const auto second = move("move_file", "b.md", "t/dir.md");
    EXPECT_TRUE(RE2::FullMatch(second, RE2("t/dir-[0-9a-z]{4}\\.md"))) << second;
    EXPECT_TRUE(fs::is_directory(file("t/dir.md")));
}

TEST_F(TreeMoves, CaseOnlyRenamesAndLongNames) {
    seed({{"Note.md", "---\nid: N\n---\nn\n"}});
    EXPECT_EQ(move("move_doc", "Note.md", "note.md"), "note.md");
    EXPECT_TRUE(fs::exists(file("note.md")));
    EXPECT_EQ(page_path("N"), "note.md");
    // Two real names of one file whose keys match (a hard link): not the file itself, so the
    // rename takes a suffixed name and both names stay.
    test::write_text(file("Case.md"), "c");
    fs::create_hard_link(file("Case.md"), file("case.md"));
    const auto linked = rename_to_free_path(root.path() / "wiki", "Case.md", "case.md");
    EXPECT_TRUE(RE2::FullMatch(linked, RE2("case-[0-9a-z]{4}\\.md"))) << linked;
    EXPECT_TRUE(fs::exists(file("case.md")));
    // Different keys (two real names) are a collision, never a case-only rename.
    test::write_text(file("x.md"), "x");
    fs::create_hard_link(file("x.md"), file("y.md"));
    const auto got = rename_to_free_path(root.path() / "wiki", "x.md", "y.md");
    EXPECT_NE(got, "y.md");
    EXPECT_TRUE(fs::exists(file("y.md")));

    const std::string long_name = std::string(300, 'w') + ".md";
    const auto fitted = move("move_doc", "note.md", "deep/" + long_name);
    EXPECT_EQ(fitted.substr(0, 5), "deep/");
    EXPECT_LE(fitted.size() - 5, 255u);
    EXPECT_TRUE(fs::exists(file(fitted)));
}

TEST_F(TreeMoves, TheRewriteNeverLandsOverAnEditSavedMeanwhile) {
    seed({{"x.md", "---\nid: X\n---\nbody\n"}});
    const auto ctx = load_space_context(pool(), space);
    const std::string before = test::read_text(file("x.md"));
    test::write_text(file("x.md"), "edited meanwhile\n");
    try {
        land_rewritten_doc(ctx, "x.md", before, "rewritten\n");
        FAIL() << "landed over an edit";
    } catch (const Error& e) {
        EXPECT_EQ(e.outermost(), kDocChangedOnDisk);
    }
    EXPECT_EQ(test::read_text(file("x.md")), "edited meanwhile\n");
    land_rewritten_doc(ctx, "x.md", "edited meanwhile\n", "rewritten\n");
    EXPECT_EQ(test::read_text(file("x.md")), "rewritten\n");
}

}  // namespace
}  // namespace halvo::wiki
