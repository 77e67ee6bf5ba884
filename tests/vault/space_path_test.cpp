// The Space-relative path type: what it accepts and normalises, what it refuses, and its key.
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "vault/space_path.hpp"

namespace halvo::vault {
namespace {

TEST(SpacePath, NormalisesSeparatorsAndComposition) {
    EXPECT_EQ(SpacePath::parse("notes\\plan.md").str(), "notes/plan.md");
    EXPECT_EQ(SpacePath::parse("./notes/plan.md").str(), "notes/plan.md");
    EXPECT_EQ(SpacePath::parse("Cafe\xCC\x81.md").str(), "Caf\xC3\xA9.md");  // NFD -> NFC
    auto p = SpacePath::parse("a/b/c.md");
    EXPECT_EQ(p.name(), "c.md");
    EXPECT_EQ(p.parent(), "a/b");
    EXPECT_EQ(SpacePath::parse("c.md").parent(), "");
}

TEST(SpacePath, RefusesPathsThatLeaveTheSpace) {
    const std::vector<std::string> bad = {
        "",     "/etc/passwd", "\\x",   "C:/x", "c:\\x",       "a//b",     "a/",
        "../x", "a/../b",      "a/./b", ".",    ".git/config", "a/.GIT/x", std::string("a\0b", 3)};
    for (const auto& raw : bad) {
        EXPECT_FALSE(SpacePath::try_parse(raw)) << raw;
        EXPECT_THROW(SpacePath::parse(raw), Error) << raw;
    }
    EXPECT_TRUE(SpacePath::try_parse(".gitignore"));
    EXPECT_TRUE(SpacePath::try_parse("docs/.github/x.md"));
}

TEST(SpacePath, KeyIsLowerCasedNfcOneCharacterForOne) {
    EXPECT_EQ(path_key("Notes/Plan.MD"), "notes/plan.md");
    EXPECT_EQ(path_key("Cafe\xCC\x81.md"), "caf\xC3\xA9.md");
    EXPECT_EQ(path_key("\xC4\xB0stanbul"), "istanbul");           // U+0130 -> "i", no dot added
    EXPECT_EQ(path_key("\xCE\xA3\xCE\xA3"), "\xCF\x83\xCF\x83");  // no final sigma
}

}  // namespace
}  // namespace halvo::vault
