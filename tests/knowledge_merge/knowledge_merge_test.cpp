// The Knowledge layer merge: logs by day, entity pages by section, the notes guard, and the same
// result whichever side is ours.
#include <gtest/gtest.h>

#include "knowledge_merge/knowledge_merge.hpp"

namespace halvo::knowledge_merge {
namespace {

// Merges both ways round and checks that the two results agree.
std::optional<std::string> merge(std::string_view path, std::optional<std::string> base,
                                 std::string_view a, std::string_view b) {
    auto one = merge_knowledge_file(path, base, a, b);
    auto two = merge_knowledge_file(path, base, b, a);
    EXPECT_EQ(one, two) << "the merge depends on which side is ours";
    return one;
}

TEST(KnowledgeMerge, OnlyLayerFiles) {
    EXPECT_FALSE(merge("Knowledge/x.txt", {}, "a", "b"));
    EXPECT_FALSE(merge("Notes/x.md", {}, "a", "b"));
    EXPECT_EQ(merge_knowledge_file("Knowledge/x.md", {}, "same", "same"), "same");
}

TEST(KnowledgeMerge, LogDaysAndLines) {
    const std::string a =
        "---\nupdated: 2025-01-03\n---\n# Log\n\n## [2025-01-02]\n\nseq: 4\n- a1\n\n"
        "  - shared\n## [2025-01-01]\n- old\n";
    const std::string b =
        "---\nupdated: 2025-01-01\n---\n# Other\n\n## [2025-01-02]\nseq: 7\n- b1\n"
        "- shared\n## [2025-01-05]\n\n- new day\n\n## [2025-13-01]\n";
    EXPECT_EQ(*merge("Knowledge/Log.md", {}, a, b),
              "---\nupdated: 2025-01-03\n---\n\n# Log\n\n## [2025-01-05]\n\n- new day\n"
              "## [2025-13-01]\n\n## [2025-01-02]\n\nseq: 7\n\n- b1\n- shared\n- a1\n\n"
              "## [2025-01-01]\n\n- old\n");
    EXPECT_TRUE(merge("Knowledge/Log/2024-12.md", {}, a, b)->find("## [2025-01-05]") !=
                std::string::npos);
}

TEST(KnowledgeMerge, EntityPages) {
    const std::string base =
        "---\nupdated: 1\n---\n## Summary\n\nOld.\n\n## Notes\n\nmine\n\n## Claims\n\n"
        "- [2025-01-01] @ana (high): x\n";
    const std::string ours =
        "---\nupdated: 2\n---\n## Summary\n\nNew.\n\n## Notes\n\nmine\n\n## Claims\n\n"
        "- ~~[2025-01-01] @ana (high): x~~\n";
    const std::string theirs =
        "---\nupdated: 1\n---\n## Summary\n\nOld.\n\n## Notes\n\nmine\n\n## Claims\n\n"
        "- [2025-01-01] @ana (high): x\n- [2025-01-02] @bo (low): y\n\n## Timeline\n\n- t\n";
    EXPECT_EQ(*merge("Knowledge/People/Ana.md", base, ours, theirs),
              "---\nupdated: 2\n---\n\n## Summary\n\nNew.\n\n## Notes\n\nmine\n\n## Claims\n\n"
              "- ~~[2025-01-01] @ana (high): x~~\n- [2025-01-02] @bo (low): y\n\n## Timeline\n\n"
              "- t\n");
    // Both sides rewrote the summary: the later "updated:" wins.
    std::string theirs2 = theirs;
    theirs2.replace(theirs2.find("Old."), 4, "Other.");
    EXPECT_NE(merge("Knowledge/Ana.md", base, ours, theirs2)->find("New."), std::string::npos);
    // Notes changed on both sides: no result; on one side: that side's notes.
    std::string o3 = ours, t3 = theirs;
    o3.replace(o3.find("mine"), 4, "ours");
    t3.replace(t3.find("mine"), 4, "theirs");
    EXPECT_FALSE(merge("Knowledge/Ana.md", base, o3, t3));
    EXPECT_NE(merge("Knowledge/Ana.md", base, o3, theirs)->find("ours"), std::string::npos);
    // A section removed on one side comes back with an empty body.
    const std::string no_summary = "---\nupdated: 1\n---\n## Notes\n\nmine\n";
    EXPECT_NE(merge("Knowledge/Ana.md", base, no_summary, base)->find("## Summary\n\n## Notes"),
              std::string::npos);
}

TEST(KnowledgeMerge, Helpers) {
    EXPECT_EQ(merge_line_sets("b\n a \n\n", "a\nc"),
              (std::vector<std::string>{"b", " a", "a", "c"}));
    EXPECT_EQ(merge_line_sets("a\nc", "b\n a \n\n"), merge_line_sets("b\n a \n\n", "a\nc"));
    EXPECT_FALSE(split_knowledge_front_matter("---\r\nx: 1\r\n---\r\nbody").front_matter);
    EXPECT_EQ(split_knowledge_front_matter("---\n---\nbody").front_matter, "");
    auto d = parse_dated_sections("pre\n## [2025-02-30]\n## [2025-02-28\nseq: x\nseq: -3\n");
    ASSERT_EQ(d.sections.size(), 1u);
    EXPECT_EQ(d.sections[0].seq, -3);
    EXPECT_EQ(d.sections[0].lines, (std::vector<std::string>{"seq: x"}));
    EXPECT_EQ(d.preamble, "pre\n## [2025-02-30]\n");
    EXPECT_TRUE(
        prefer_ours("---\nupdated: 2025-01-02T10\n---\n", "---\nupdated: 2025-01-02\n---\n"));
}

}  // namespace
}  // namespace halvo::knowledge_merge
