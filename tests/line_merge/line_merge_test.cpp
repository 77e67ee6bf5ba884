// merge_lines over a table of base, ours and theirs texts with the merged text expected, and the
// cell cap that makes it give up.
#include <gtest/gtest.h>

#include "line_merge/line_merge.hpp"

namespace halvo::line_merge {
namespace {

TEST(LineMerge, CasesOfTouchingOverlappingAndIdenticalEdits) {
    const std::string base = "1\n2\n3\n4\n5\n6\n7\n";
    struct Case {
        const char* what;
        std::string base, ours, theirs, merged;
    };
    const std::vector<Case> cases = {
        {"ours unchanged gives theirs", base, base, "1\n2\nx\n4\n5\n6\n7\n",
         "1\n2\nx\n4\n5\n6\n7\n"},
        {"theirs unchanged gives ours", base, "0\n" + base, base, "0\n" + base},
        {"all equal", base, base, base, base},
        {"same change once", base, "1\nB\n3\n4\n5\n6\n7\n", "1\nB\n3\n4\n5\n6\n7\n",
         "1\nB\n3\n4\n5\n6\n7\n"},
        {"same insertion once", base, "1\nnew\n2\n3\n4\n5\n6\n7\n", "1\nnew\n2\n3\n4\n5\n6\n7\n",
         "1\nnew\n2\n3\n4\n5\n6\n7\n"},
        {"different insertions at one place keep ours", base, "1\nours\n2\n3\n4\n5\n6\n7\n",
         "1\ntheirs\n2\n3\n4\n5\n6\n7\n", "1\nours\n2\n3\n4\n5\n6\n7\n"},
        {"overlap keeps ours, theirs elsewhere applied", base, "1\n2\nO3\nO4\n5\n6\n7\n",
         "1\n2\n3\nT4\n5\n6\nT7\n", "1\n2\nO3\nO4\n5\n6\nT7\n"},
        {"adjacent ranges both applied", base, "1\nO2\n3\n4\n5\n6\n7\n", "1\n2\nT3\n4\n5\n6\n7\n",
         "1\nO2\nT3\n4\n5\n6\n7\n"},
        {"insertion at the start of ours' range follows it", base, "1\n2\nR\n6\n7\n",
         "1\n2\nins\n3\n4\n5\n6\n7\n", "1\n2\nR\nins\n6\n7\n"},
        {"insertion inside ours' range is dropped", base, "1\n2\nR\n6\n7\n",
         "1\n2\n3\nins\n4\n5\n6\n7\n", "1\n2\nR\n6\n7\n"},
        {"empty base, two different lines", "", "a\n", "b\n", "a\n"},
        {"carriage return is a change", "a\nb\n", "a\r\nb\n", "a\nb\nc\n", "a\r\nb\nc\n"},
        {"missing final line feed is a change", "a\nb\n", "a\nb", "x\na\nb\n", "x\na\nb"},
        {"deletions on both sides", base, "1\n2\n4\n5\n6\n7\n", "1\n2\n3\n4\n5\n7\n",
         "1\n2\n4\n5\n7\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(merge_lines(c.base, c.ours, c.theirs), c.merged) << c.what;
}

TEST(LineMerge, TheTableCapIsTwoMillionCells) {
    auto lines = [](int n, char tag) {
        std::string s;
        for (int i = 0; i < n; ++i) s += tag + std::to_string(i) + "\n";
        return s;
    };
    const auto base = lines(1999, 'b');
    // 2,000 x 1,000 cells is allowed for each diff; 2,000 x 1,001 is not, on either side.
    EXPECT_TRUE(merge_lines(base, lines(999, 'o'), lines(999, 't')));
    EXPECT_FALSE(merge_lines(base, lines(1000, 'o'), lines(999, 't')));
    EXPECT_FALSE(merge_lines(base, lines(999, 'o'), lines(1000, 't')));
    EXPECT_EQ(split_lines("").size(), 0u);
    EXPECT_EQ(split_lines("a\n").size(), 1u);
    EXPECT_EQ(split_lines("a\nb").size(), 2u);
}

}  // namespace
}  // namespace halvo::line_merge
