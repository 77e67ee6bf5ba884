// Relative link rewriting of a moved document: the three ways a target resolves, the links that
// are never touched (web, anchors, absolute, front matter, backtick fences, non-attachments), the
// moved root, and line endings.
#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "wiki/relative_links.hpp"

namespace halvo::wiki {
namespace {

class RelativeLinks : public ::testing::Test {
  protected:
    void SetUp() override {
        for (auto rel : {"a/img/d.png", "attachments/spec.pdf", "attachments/Report.PDF",
                         "docs/spec.pdf", "top.png", "a/moved/inside.png"}) {
            std::filesystem::create_directories((space.path() / rel).parent_path());
            test::write_text(space.path() / rel, "x");
        }
    }
    std::string rewrite(const std::string& text, const std::string& root, const std::string& from,
                        const std::string& to) {
        return rewrite_relative_links(text, space.path(), root, from, to);
    }
    test::TempDir space{"halvo-rel-links"};
};

TEST(RelativeLinkPaths, ResolveAndRelate) {
    EXPECT_EQ(resolve_link_target("a/b", "../img/x.png"), "a/img/x.png");
    EXPECT_EQ(resolve_link_target("a", "./x//y.png"), "a/x/y.png");
    EXPECT_EQ(resolve_link_target("a", "../../x.png"), std::nullopt);
    EXPECT_EQ(resolve_link_target("", "x.png"), "x.png");
    EXPECT_EQ(relative_link_path("a/img/d.png", "a/b"), "../img/d.png");
    EXPECT_EQ(relative_link_path("attachments/spec.pdf", "a/b"), "../../attachments/spec.pdf");
    EXPECT_EQ(relative_link_path("a/d.png", "a"), "d.png");
    EXPECT_EQ(relative_link_path("a/d.png", ""), "a/d.png");
    // The file name never counts as a shared folder.
    EXPECT_EQ(relative_link_path("a/b", "a/b"), "../b");
}

TEST_F(RelativeLinks, ImagesAndAttachmentsFollowTheMove) {
    const std::string text =
        "![d](img/d.png) [spec](../attachments/spec.pdf) [root](attachments/spec.pdf)\n"
        "[r](attachments/Report.PDF) [](attachments/spec.pdf) [doc](../docs/spec.pdf)\n"
        "![w](https://x.org/a.png) ![h](#top) ![abs](/top.png) ![gone](img/none.png)\n"
        "[other](../other.md) `![c](img/d.png)` ~~~\n";
    EXPECT_EQ(rewrite(text, "a/doc.md", "a", "a/b"),
              "![d](../img/d.png) [spec](../../attachments/spec.pdf) "
              "[root](../../attachments/spec.pdf)\n"
              "[r](../../attachments/Report.PDF) [](attachments/spec.pdf) [doc](../docs/spec.pdf)\n"
              "![w](https://x.org/a.png) ![h](#top) ![abs](/top.png) ![gone](img/none.png)\n"
              "[other](../other.md) `![c](../img/d.png)` ~~~\n");
    // Moved back, the links return to their earlier form.
    EXPECT_EQ(rewrite("![d](../img/d.png)\n", "a/b/doc.md", "a/b", "a"), "![d](img/d.png)\n");
    // A target that climbs above the root is tried from the root, then without its "../".
    EXPECT_EQ(rewrite("![t](../../../top.png)", "x.md", "a", "a/b"), "![t](../../top.png)");
}

TEST_F(RelativeLinks, FrontMatterFencesRootsAndLineEndings) {
    const std::string fenced =
        "---\nimage: ![d](img/d.png)\n---\n```\n![d](img/d.png)\n```\n![d](img/d.png)\n";
    EXPECT_EQ(rewrite(fenced, "a/doc.md", "a", "a/b"),
              "---\nimage: ![d](img/d.png)\n---\n```\n![d](img/d.png)\n```\n![d](../img/d.png)\n");
    // An unclosed front matter leaves the whole text.
    const std::string open = "---\n![d](img/d.png)\n";
    EXPECT_EQ(rewrite(open, "a/doc.md", "a", "a/b"), open);
    // Files inside a moved folder moved along: their links hold.
    EXPECT_EQ(rewrite("![i](inside.png) ![d](../img/d.png)", "a/moved", "a/moved", "z/moved"),
              "![i](inside.png) ![d](../../a/img/d.png)");
    // Carriage returns stay byte for byte without a change, and become line feeds with one.
    const std::string crlf_plain = "x\r\n![w](http://a/b.png)\r\n";
    EXPECT_EQ(rewrite(crlf_plain, "a/doc.md", "a", "a/b"), crlf_plain);
    EXPECT_EQ(rewrite("x\r\n![d](img/d.png)\r\n", "a/doc.md", "a", "a/b"),
              "x\n![d](../img/d.png)\n");
    EXPECT_EQ(rewrite("![d](img/d.png)", "a/doc.md", "a", "a/b"), "![d](../img/d.png)");
}

}  // namespace
}  // namespace halvo::wiki
