// The doc-tree path helpers: joins, fitted names within the path limits (units, bytes, the floor
// of 8), random suffixes before the extension, and shortened folder paths.
#include <gtest/gtest.h>

#include <re2/re2.h>

#include <set>

#include "core/text.hpp"
#include "wiki/doc_names.hpp"
#include "wiki/tree_paths.hpp"

namespace halvo::wiki {
namespace {

std::string rep(const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

TEST(TreePaths, Joins) {
    EXPECT_EQ(join_rel_path("", "a.md"), "a.md");
    EXPECT_EQ(join_rel_path("/x/", "a.md"), "x/a.md");
    EXPECT_EQ(join_rel_path("x", ""), "x/");
    EXPECT_EQ(join_rel_path("//", "a.md"), "a.md");
    EXPECT_EQ(join_rel_path("a/b", "c.md"), "a/b/c.md");
}

TEST(TreePaths, FittedPaths) {
    EXPECT_EQ(fit_rel_path("notes/plan.md"), "notes/plan.md");
    EXPECT_EQ(fit_rel_path("plan.md"), "plan.md");
    // A name over 255 bytes keeps its extension and fits the byte limit.
    const auto long_name = rep("\xc3\xa9", 200) + ".pdf";
    const auto fitted = fit_rel_path("docs/" + long_name);
    ASSERT_EQ(fitted.substr(0, 5), "docs/");
    EXPECT_LE(fitted.size() - 5, kFileNameBytes);
    EXPECT_EQ(fitted.substr(fitted.size() - 4), ".pdf");
    EXPECT_TRUE(text::is_valid_utf8(fitted));
    // A deep folder shortens only the file name, never a folder.
    const std::string deep = rep("f", 100) + "/" + rep("g", 100);
    const auto in_deep = fit_rel_path(deep + "/" + rep("n", 60) + ".md");
    EXPECT_EQ(in_deep.substr(0, deep.size() + 1), deep + "/");
    EXPECT_EQ(text::utf16_length(in_deep), kFilePathUnits);
    // A stem of 20 letters in a folder path of 238 units keeps its first 8 letters (over budget).
    const std::string folder238 = rep("d", 119) + "/" + rep("e", 118);
    ASSERT_EQ(text::utf16_length(folder238), 238u);
    EXPECT_EQ(fit_rel_path(folder238 + "/abcdefghijklmnopqrst.md"), folder238 + "/abcdefgh.md");
    // Characters outside the Basic Multilingual Plane count two units each: beside a folder of
    // 120 units (121 with its "/"), 59 emoji fit (239 units) and 60 do not (241).
    const std::string f120 = rep("f", 120);
    const auto emoji = rep("\xf0\x9f\x98\x80", 59);
    EXPECT_EQ(fit_name_in_folder(f120, emoji), emoji);
    EXPECT_EQ(fit_name_in_folder(f120, emoji + "\xf0\x9f\x98\x80"), emoji);
    EXPECT_EQ(fit_name_in_folder("/a/", "x.md"), "x.md");
}

TEST(TreePaths, SuffixedPaths) {
    const RE2 suffix("-[0-9a-hjkmnp-tv-z]{4}");
    struct Case {
        std::string path, prefix, tail;
    };
    const Case cases[] = {
        {"a.md", "a", ".md"},
        {"notes/plan.md", "notes/plan", ".md"},
        {"archive.tar.gz", "archive.tar", ".gz"},
        {".env", ".env", ""},
        {"README", "README", ""},
        {"a.this has space", "a.this has space", ""},
        {"x." + rep("y", 18), "x." + rep("y", 18), ""},
    };
    for (const auto& c : cases) {
        const auto got = suffixed_rel_path(c.path);
        ASSERT_EQ(got.size(), c.prefix.size() + 5 + c.tail.size()) << c.path << " -> " << got;
        EXPECT_EQ(got.substr(0, c.prefix.size()), c.prefix) << got;
        EXPECT_TRUE(RE2::FullMatch(got.substr(c.prefix.size(), 5), suffix)) << got;
        EXPECT_EQ(got.substr(c.prefix.size() + 5), c.tail) << got;
    }
    // Fresh suffixes: many calls give many answers.
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) seen.insert(suffixed_rel_path("a.md"));
    EXPECT_GT(seen.size(), 15u);
    // The suffix is kept when the name must be cut.
    const auto cut = suffixed_rel_path(rep("w", 300) + ".md");
    EXPECT_LE(cut.size(), kFileNameBytes);
    EXPECT_TRUE(RE2::PartialMatch(cut, "-[0-9a-z]{4}\\.md$")) << cut;
}

TEST(TreePaths, FolderPaths) {
    EXPECT_EQ(fit_folder_path(""), "");
    const std::string fits = rep("a", 100) + "/" + rep("b", 115);
    ASSERT_EQ(text::utf16_length(fits), 216u);
    EXPECT_EQ(fit_folder_path(fits), fits);
    const std::string over = rep("a", 100) + "/" + rep("b", 116);
    const auto shortened = fit_folder_path(over);
    EXPECT_EQ(shortened, rep("a", 100) + "/" + rep("b", 115));
    // Never below 8 units a name; the path may stay long then.
    std::vector<std::string> many(30, "abcdefghij");
    for (const auto& n : shorten_folder_names(many)) EXPECT_GE(text::utf16_length(n), 8u);
    // A cut folder name that becomes a device name gets "-1".
    EXPECT_EQ(cut_name_to_budget("con wordy name", 9, 255, 8), "con wordy");
    EXPECT_EQ(cut_name_to_budget("aux.........", 3, 255, 3), "aux-1");
}

// The document store's fitted name is the same rule as the tree's.
TEST(TreePaths, DocumentStoreUsesTheSameRule) {
    const std::string folder238 = rep("d", 119) + "/" + rep("e", 118);
    EXPECT_EQ(fit_file_name(folder238, "abcdefghijklmnopqrst.md", ""), "abcdefgh.md");
    EXPECT_EQ(fit_file_name(folder238 + "/", "abcdefghijklmnopqrst.md", ""),
              compose_fitted_name(folder238, "abcdefghijklmnopqrst.md", ""));
}

}  // namespace
}  // namespace halvo::wiki
