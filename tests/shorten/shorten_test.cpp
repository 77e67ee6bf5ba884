// Name and path shortening: budgets in UTF-16 units and bytes, word cuts, reserved names, and the
// evening-out of long path segments.
#include "core/shorten.hpp"

#include <gtest/gtest.h>

#include "core/text.hpp"

namespace text = halvo::text;

TEST(ShortenName, Table) {
    struct Case {
        std::string name;
        std::size_t units, bytes, min;
        std::string want;
    };
    const std::string letters300(300, 'a');
    const Case cases[] = {
        // Fits: unchanged, even a reserved name or a trailing dot.
        {"CON", 80, 255, 8, "CON"},
        {"notes.", 80, 255, 8, "notes."},
        {"Quarterly report (final) for the board.md", 24, 255, 8, "Quarterly report"},
        {letters300, 80, 255, 8, std::string(80, 'a')},
        // Only dots and spaces in the kept prefix: the first character, "-" for a dot or space.
        {". . . . . . . . . . . .", 8, 255, 8, "-"},
        {"  ........xyz", 8, 255, 8, "-"},
        // Shortened to a device name: made safe; com10 is not one.
        {"con and more text", 3, 255, 1, "con-1"},
        {"Con.txt and more", 7, 255, 8, "Con-1.txt"},
        {"com10 and more text", 5, 255, 1, "com10"},
        // A non-BMP character counts 2 units and is never split.
        {"ab\U0001F600cd", 3, 255, 1, "ab"},
        {"ab\U0001F600cd", 4, 255, 1, "ab\U0001F600"},
        // The byte budget cuts whole characters.
        {"\u00e9\u00e9\u00e9", 80, 5, 1, "\u00e9\u00e9"},
        // A break too early in the prefix (before half its bytes) is not a cut point.
        {"a-bcdefghijklmnop", 10, 255, 1, "a-bcdefghi"},
        // The text before the break must reach the minimum, else the prefix stays whole.
        {"abc defghijklmnop", 6, 255, 5, "abc de"},
        {"abcd efghijklmnop", 6, 255, 4, "abcd"},
    };
    for (auto& c : cases)
        EXPECT_EQ(text::shorten_name(c.name, c.units, c.bytes, c.min), c.want) << c.name;
}

TEST(ShortenName, BreakCharacters) {
    for (char32_t c :
         {U' ', U'\t', U'(', U'+', U',', U'-', U'.', U';', U'[', U'_', U'{', U'\u00a0', U'\u3000'})
        EXPECT_TRUE(text::is_break_char(c)) << static_cast<unsigned>(c);
    for (char32_t c : {U')', U']', U'}', U'a', U'/', U'\u200b'})
        EXPECT_FALSE(text::is_break_char(c));
}

namespace {
std::vector<std::string> letters(std::initializer_list<std::size_t> sizes) {
    std::vector<std::string> v;
    char c = 'a';
    for (auto n : sizes) v.push_back(std::string(n, c++));
    return v;
}
std::vector<std::size_t> sizes(const std::vector<std::string>& v) {
    std::vector<std::size_t> out;
    for (auto& s : v) out.push_back(text::utf16_length(s));
    return out;
}
}  // namespace

TEST(ShortenPath, EvensOutLongSegments) {
    auto out = text::shorten_path_segments(letters({100, 90, 40}));
    EXPECT_EQ(sizes(out), (std::vector<std::size_t>{87, 87, 40}));
    EXPECT_EQ(out[0], std::string(87, 'a'));
}

TEST(ShortenPath, ShortSegmentsStayEvenWhenTooLong) {
    std::vector<std::string> segs(30, "abcdefgh");  // 30 * 8 + 29 = 269 units
    EXPECT_EQ(text::shorten_path_segments(segs), segs);
}

TEST(ShortenPath, OneLongSegmentIsCutToBytesThenBudget) {
    auto out = text::shorten_path_segments({std::string(300, 'x')});
    EXPECT_EQ(out, std::vector<std::string>{std::string(216, 'x')});
}

TEST(ShortenPath, EmptyAndFittingPathsUnchanged) {
    EXPECT_TRUE(text::shorten_path_segments({}).empty());
    std::vector<std::string> ok = {"docs", "Meeting notes.md"};
    EXPECT_EQ(text::shorten_path_segments(ok), ok);
}
