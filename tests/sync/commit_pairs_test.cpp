// Commit id pairs as 40-digit lowercase text, split into the statement's two lists.
#include "sync/commit_pairs.hpp"

#include <git2.h>
#include <gtest/gtest.h>

using namespace halvo;

namespace {
git_oid oid(const char* hex) {
    git_oid o;
    EXPECT_EQ(git_oid_fromstr(&o, hex), 0);
    return o;
}
}  // namespace

TEST(CommitPairs, LowercaseFortyDigitsInPairOrder) {
    auto a = oid("ABCDEF0123456789ABCDEF0123456789ABCDEF01");
    auto b = oid("0000000000000000000000000000000000000001");
    auto [from, to] = sync::commit_pair_hex({a, b});
    EXPECT_EQ(from, "abcdef0123456789abcdef0123456789abcdef01");
    EXPECT_EQ(to, "0000000000000000000000000000000000000001");

    auto lists = sync::commit_remap_lists({{a, b}, {b, a}});
    EXPECT_EQ(lists.from, (std::vector<std::string>{from, to}));
    EXPECT_EQ(lists.to, (std::vector<std::string>{to, from}));
    EXPECT_TRUE(sync::commit_remap_lists({}).from.empty());
}
