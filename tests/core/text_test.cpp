#include "core/text.hpp"

#include <gtest/gtest.h>

namespace text = halvo::text;

TEST(Text, TrimUsesUnicodeWhiteSpace) {
    EXPECT_EQ(text::trim("  a b \t\n"), "a b");
    EXPECT_EQ(text::trim("\u00a0\u3000x\u2003"), "x");
    EXPECT_TRUE(text::is_blank(" \u2028 "));
    EXPECT_FALSE(text::is_blank(" 0 "));
    EXPECT_EQ(text::trim(""), "");
}

TEST(Text, LowerCaseIsFullUnicode) {
    EXPECT_EQ(text::to_lower("C:/Users/ÅSA"), "c:/users/åsa");
    EXPECT_EQ(text::to_lower("\u0130"), "i\u0307");
    EXPECT_EQ(text::to_lower("ΟΔΟΣ ΣΑ"), "οδος σα");
}

TEST(Text, Utf8ChecksAndNfc) {
    EXPECT_TRUE(text::is_valid_utf8("héllo"));
    EXPECT_FALSE(text::is_valid_utf8("\xff\xfe"));
    EXPECT_EQ(text::utf8_lossy("a\xff"), "a\uFFFD");
    EXPECT_EQ(text::nfc("e\u0301"), "\u00e9");
    EXPECT_EQ(text::utf16_length("a😀"), 3u);
}

TEST(Text, IntegerParsing) {
    struct Case {
        const char* in;
        std::optional<int32_t> want;
    };
    for (auto c : {Case{"4242", 4242}, Case{"+7", 7}, Case{"-3", -3},
                   Case{"2147483647", 2147483647}, Case{"2147483648", std::nullopt},
                   Case{"42a", std::nullopt}, Case{"", std::nullopt}, Case{"+", std::nullopt},
                   Case{"-", std::nullopt}, Case{"+-5", std::nullopt}, Case{" 1", std::nullopt}})
        EXPECT_EQ(text::parse_i32(c.in), c.want) << c.in;
    EXPECT_EQ(text::parse_u64("+250"), 250u);
    EXPECT_EQ(text::parse_u64("-5"), std::nullopt);
    EXPECT_EQ(text::parse_u64("18446744073709551616"), std::nullopt);
}

TEST(Text, Base64RoundTripsBothAlphabets) {
    for (std::string s : {"", "f", "fo", "foo", "foob", "\xfb\xff\xfe"}) {
        EXPECT_EQ(text::base64_decode(text::base64_encode(s)), s);
        EXPECT_EQ(text::base64_decode(text::base64_encode(s, true, false), true), s);
    }
    EXPECT_EQ(text::base64_encode("\xfb\xff", true, false), "-_8");
    EXPECT_EQ(text::base64_decode("!!"), std::nullopt);
}

TEST(Text, PercentEncodingKeepsOnlyUnreservedAndTheGivenCharacters) {
    struct Case {
        std::string in, keep, out;
    } cases[] = {
        {"org_01H-x~y", "", "org_01H-x~y"},
        {"a/b.c d", "", "a%2Fb%2Ec%20d"},
        {"a/b.c d", ".", "a%2Fb.c%20d"},
        {"p@ss:w/rd%", ".", "p%40ss%3Aw%2Frd%25"},
        {std::string("\xC3\xA9\0x", 4), "", "%C3%A9%00x"},
    };
    for (const auto& c : cases) EXPECT_EQ(text::percent_encode(c.in, c.keep), c.out) << c.in;
}
