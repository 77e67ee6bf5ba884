// The link text rewrite of one target, the escaping of targets and the path test of written
// targets, as a table of texts.
#include <gtest/gtest.h>

#include "vault/link_rewrite.hpp"
#include "vault/wikilinks.hpp"

namespace halvo::vault {
namespace {

TEST(LinkRewrite, RewritesOnlyExactLinksOutsideFences) {
    struct Case {
        std::string text, old_target, new_target, expected;
    };
    const std::vector<Case> cases = {
        {"see [[old]] and [[old|label]]\n", "old", "new", "see [[new]] and [[new|label]]\n"},
        {"[[old/sub]] [[Old]] [[old|]]", "old", "new", "[[old/sub]] [[Old]] [[new|]]"},
        {"!![[old]]", "old", "new", "!![[new]]"},
        {"```\n[[old]]\n```\n[[old]]\n", "old", "new", "```\n[[old]]\n```\n[[new]]\n"},
        {"  ```js\n[[old]]\n", "old", "new", "  ```js\n[[old]]\n"},
        {"~~~\n[[old]]\n", "old", "new", "~~~\n[[new]]\n"},
        {"a\r\n[[old]]\r\n", "old", "new", "a\n[[new]]\n"},
        {"x\r[[old]]", "old", "new", "x\r[[new]]"},
        {"---\nrel: \"[[old]]\"\n---\n", "old", "new", "---\nrel: \"[[new]]\"\n---\n"},
        {"[[a.b (c)+]]", "a.b (c)+", "d", "[[d]]"},
        {"[[a\\|b|x]]", "a|b", "c\\d", "[[c\\\\d|x]]"},
        {"[[notes/plan]]", "notes/plan", "archive/plan", "[[archive/plan]]"},
        {"", "old", "new", ""},
        {"[[ old ]]", "old", "new", "[[ old ]]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rewrite_wikilinks(c.text, c.old_target, c.new_target), c.expected) << c.text;
}

TEST(LinkRewrite, EscapingRoundTripsAndPathsMatchByEnding) {
    for (std::string t : {"a|b", "a\\b", "plain", "x]y"})
        EXPECT_EQ(unescape_link_target(escape_link_target(t)), t);
    EXPECT_EQ(escape_link_target("a|b\\c"), "a\\|b\\\\c");
    EXPECT_TRUE(target_matches_path("notes/plan.md", "Notes/Plan"));
    EXPECT_TRUE(target_matches_path("a/b/plan.md", "b/plan"));
    EXPECT_TRUE(target_matches_path("a/b/plan.md.md", "b/plan"));
    EXPECT_TRUE(target_matches_path("xa/b.md", "a/b"));
    EXPECT_FALSE(target_matches_path("notes/plan.md", "plan"));
    EXPECT_FALSE(target_matches_path("notes/plan.md", "notes/plan.md"));
}

}  // namespace
}  // namespace halvo::vault
