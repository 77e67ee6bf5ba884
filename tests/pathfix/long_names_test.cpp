// The names a long path is converged to: the edge cases of the extension rule, the budget left by
// the folders, device names left by a cut, characters above U+FFFF, and free folder names.
#include <gtest/gtest.h>

#include "core/text.hpp"
#include "pathfix/long_names.hpp"
#include "support/test_support.hpp"

namespace halvo::pathfix {
namespace {

std::string rep(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(LongNames, StemsAndExtensions) {
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(split_stem("report.final.md"), (P{"report.final", ".md"}));
    EXPECT_EQ(split_stem(".env"), (P{".env", ""}));
    EXPECT_EQ(split_stem("name."), (P{"name.", ""}));
    EXPECT_EQ(split_stem("a.b c"), (P{"a.b c", ""}));
    EXPECT_EQ(split_stem("a." + rep("x", 17)), (P{"a." + rep("x", 17), ""}));
    EXPECT_EQ(split_stem("a." + rep("x", 16)), (P{"a", "." + rep("x", 16)}));
}

TEST(LongNames, FittedNames) {
    // Short names stay, device names included when nothing is cut.
    EXPECT_EQ(fit_name({}, "notes.md", ""), "notes.md");
    EXPECT_EQ(fit_name({}, "CON.txt", ""), "CON.txt");
    EXPECT_EQ(fit_name({}, "", ""), "");
    // Two one-letter folders leave 236 units.
    const auto long_name = rep("a", 240) + ".md";
    EXPECT_EQ(text::utf16_length(fit_name({"a", "b"}, long_name, "")), 236u);
    EXPECT_EQ(fit_name({"a", "b"}, long_name, "").substr(233), ".md");
    // 255 bytes within the budget stay; one more byte is cut.
    const auto n255 = rep("\xc3\xa9", 125) + "xy.md";
    ASSERT_EQ(n255.size(), 255u);
    EXPECT_EQ(fit_name({}, n255, ""), n255);
    const auto n256 = rep("\xc3\xa9", 126) + "x.md";
    EXPECT_LE(fit_name({}, n256, "").size(), kNameBytes);
    EXPECT_NE(fit_name({}, n256, ""), n256);
    // A hundred emoji: 200 units fit the path, 400 bytes do not.
    const auto emoji = rep("\xf0\x9f\x98\x80", 100);
    const auto fitted = fit_name({}, emoji, "");
    EXPECT_LE(fitted.size(), kNameBytes);
    EXPECT_TRUE(text::is_valid_utf8(fitted));
    // A cut that leaves a device name gets "-1".
    EXPECT_EQ(fit_name({rep("f", 230)}, "aux..........txt", ""), "aux-1.txt");
    EXPECT_EQ(fit_name({rep("f", 230)}, "LPT1;;;;;;;;;;;;", ""), "LPT1-1");
    // Otherwise a cut keeps at least 8 units.
    EXPECT_EQ(fit_name({rep("f", 230)}, "aux words here.txt", ""), "aux word.txt");
    // A suffix goes before the extension.
    EXPECT_EQ(fit_name({}, "plan.md", "-2"), "plan-2.md");
}

TEST(LongNames, ShortenedPaths) {
    EXPECT_EQ(shorten_path(""), "");
    EXPECT_EQ(shorten_path("a/b/notes.md"), "a/b/notes.md");
    const auto flat = shorten_path(rep("n", 300) + ".md");
    EXPECT_EQ(flat.find('/'), std::string::npos);
    EXPECT_LE(text::utf16_length(flat), kPathUnits);
    const std::string deep =
        rep("folder-", 20) + "/" + rep("inner-", 30) + "/" + rep("x", 100) + ".md";
    const auto s = shorten_path(deep);
    EXPECT_LE(text::utf16_length(s), kPathUnits);
    EXPECT_EQ(text::split(s, '/').size(), 3u);
    EXPECT_EQ(s.substr(s.size() - 3), ".md");
}

TEST(LongNames, FreeFolderNames) {
    test::TempDir dir("halvo-pathfix");
    std::filesystem::create_directories(dir / "up");
    EXPECT_EQ(free_folder_name(dir.path(), "up", "Plans"), "Plans");
    std::filesystem::create_directories(dir / "up/Plans");
    EXPECT_EQ(free_folder_name(dir.path(), "up", "Plans"), "Plans-2");
    std::filesystem::create_directories(dir / "up/Plans-2");
    EXPECT_EQ(free_folder_name(dir.path(), "up", "Plans"), "Plans-3");
    std::filesystem::create_directories(dir / "Top");
    EXPECT_EQ(free_folder_name(dir.path(), "", "Top"), "Top-2");
}

}  // namespace
}  // namespace halvo::pathfix
