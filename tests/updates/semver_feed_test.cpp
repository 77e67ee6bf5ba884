// Semantic version order and the reading of the release feed.
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "updates/feed.hpp"
#include "updates/semver.hpp"

using namespace halvo;
using namespace halvo::updates;

TEST(SemVer, PrecedenceFollowsTheNumbersThenPreReleases) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    for (auto c : std::vector<Case>{
             {"0.5.10", "0.5.9", 1},  // numbers, not text
             {"1.0.0", "1.0.0", 0},
             {"v1.2.3", "1.2.3", 0},
             {"1.0.0+build.7", "1.0.0", 0},  // build metadata has no precedence
             {"1.0.0-rc.1", "1.0.0", -1},
             {"1.0.0-alpha", "1.0.0-alpha.1", -1},
             {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},  // numeric identifiers come first
             {"1.0.0-beta.2", "1.0.0-beta.11", -1},
             {"1.0.0-beta.11", "1.0.0-rc.1", -1},
             {"2.0.0", "10.0.0", -1},
         }) {
        auto a = parse_semver(c.a), b = parse_semver(c.b);
        ASSERT_TRUE(a && b) << c.a << " " << c.b;
        EXPECT_EQ(compare_semver(*a, *b), c.order) << c.a << " vs " << c.b;
        EXPECT_EQ(compare_semver(*b, *a), -c.order) << c.b << " vs " << c.a;
    }
    for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-a..b",
                            "1.2.3-01", "1.2.3+", " 1.2.3", "1.2.3-ä"})
        EXPECT_FALSE(parse_semver(bad)) << bad;
}

TEST(ReleaseFeed, PicksThePlatformEntryElseTheTopLevelPackage) {
    auto both = R"({"version":"1.2.0","notes":"n","pub_date":"2026-12-01T00:00:00Z",
        "url":"https://x/top.tar.gz","signature":"top-sig",
        "platforms":{"linux-x86_64":{"url":"https://x/linux.tar.gz","signature":"linux-sig"},
                     "windows-x86_64":{"url":"https://x/win.exe","signature":"win-sig"}}})";
    auto r = parse_release_feed(both, "linux-x86_64");
    EXPECT_EQ(r.version, "1.2.0");
    EXPECT_EQ(r.notes, "n");
    EXPECT_EQ(r.pub_date, "2026-12-01T00:00:00Z");
    EXPECT_EQ(r.url, "https://x/linux.tar.gz");
    EXPECT_EQ(r.signature, "linux-sig");
    EXPECT_EQ(parse_release_feed(both, "linux-aarch64").url, "https://x/top.tar.gz");

    auto minimal =
        parse_release_feed(R"({"version":"1.0.0","url":"u","signature":"s"})", "linux-x86_64");
    EXPECT_EQ(minimal.notes, std::nullopt);
    EXPECT_EQ(minimal.pub_date, std::nullopt);

    struct Bad {
        const char* json;
        const char* text;
    };
    for (auto c : std::vector<Bad>{
             {"[]", "the release feed is not a JSON object"},
             {R"({"url":"u","signature":"s"})", "the release feed names no version"},
             {R"({"version":"1.0.0"})", "the release feed offers no package for linux-x86_64"},
             {R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})",
              "the release feed offers no package for linux-x86_64"},
             {R"({"version":"1.0.0","url":"u"})",
              "the release feed's package of the release has no signature"},
             {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"signature":"s"}}})",
              "the release feed's package for linux-x86_64 has no url"},
             {R"({"version":2,"url":"u","signature":"s"})",
              "the release feed's `version` is not a text"},
         }) {
        try {
            parse_release_feed(c.json, "linux-x86_64");
            ADD_FAILURE() << c.json;
        } catch (const Error& e) {
            EXPECT_EQ(e.display(), c.text) << c.json;
        }
    }
}
