#include "core/ids.hpp"

#include <gtest/gtest.h>

using halvo::Ulid;
using halvo::Uuid;
static std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(c));
    return s;
}

TEST(Uuid, ParsesAllFourFormsAndPrintsThem) {
    auto u = Uuid::parse("67E55044-10B1-426F-9247-BB680E5FE0C8");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->hyphenated(), "67e55044-10b1-426f-9247-bb680e5fe0c8");
    EXPECT_EQ(Uuid::parse(u->simple()), u);
    EXPECT_EQ(Uuid::parse(u->braced()), u);
    EXPECT_EQ(Uuid::parse(u->urn()), u);
    for (auto bad : {"", "67e55044-10b1-426f-9247-bb680e5fe0c", "67e5504410b1-426f-9247-bb680e5fe0c8-",
                     "g7e55044-10b1-426f-9247-bb680e5fe0c8"})
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
    auto v = Uuid::v4();
    EXPECT_EQ(v.hyphenated()[14], '4');
}

TEST(Ulid, IsMonotonicAndRoundTrips) {
    auto a = Ulid::generate();
    auto b = Ulid::generate();
    EXPECT_LT(a, b);
    EXPECT_LT(a.str(), b.str());
    EXPECT_EQ(Ulid::parse(a.str()), a);
    EXPECT_EQ(Ulid::parse(lower(a.str())), a);
    EXPECT_FALSE(Ulid::parse("8ZZZZZZZZZZZZZZZZZZZZZZZZZ"));  // overflows 128 bits
    EXPECT_FALSE(Ulid::parse("01ARZ3NDEKTSV4RRFFQ69G5FAU"));  // U is not Crockford
    auto fixed = Ulid::from_parts(1469918176385ull, {});
    EXPECT_EQ(fixed.str().substr(0, 10), "01ARYZ6S41");
    EXPECT_EQ(fixed.timestamp_ms(), 1469918176385ull);
}
