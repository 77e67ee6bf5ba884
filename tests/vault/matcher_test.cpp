// The map-based matcher against the five linear rules on a generated Space: every target gives
// the same candidates, before and after pages are replaced, and resolution across Spaces agrees.
#include <gtest/gtest.h>

#include <random>

#include "vault/link_targets.hpp"

namespace halvo::vault {
namespace {

struct Generated {
    std::vector<LinkTarget> pages;
    std::vector<std::string> targets;
};

Generated generate(std::uint32_t seed, int n) {
    std::mt19937 rng(seed);
    const std::vector<std::string> words = {"plan",     "Plan", "note", "Q3",   "caf\xC3\xA9",
                                            "\xCE\xA3", "my",   "doc",  "idea", "ARCHIVE"};
    const std::vector<std::string> seps = {" ", "-", "_", "/", "  ", ".md", ""};
    auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
    auto phrase = [&] {
        std::string s = pick(words);
        for (int i = rng() % 3; i > 0; --i) s += pick(seps) + pick(words);
        return s;
    };
    Generated g;
    for (int i = 0; i < n; ++i) {
        LinkTarget p;
        p.doc_id = "d" + std::to_string(i);
        p.rel_path = phrase() + (rng() % 4 ? ".md" : ".MD");
        if (rng() % 3) p.title = (rng() % 5 ? "" : " ") + phrase();
        for (int a = rng() % 3; a > 0; --a) p.aliases.push_back(phrase());
        g.pages.push_back(p);
    }
    for (int i = 0; i < 3 * n; ++i) g.targets.push_back((rng() % 7 ? "" : " ") + phrase());
    g.targets.push_back("e");
    g.targets.push_back("--");
    return g;
}

TEST(Matcher, AgreesWithTheLinearRules) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        auto g = generate(seed, 300);
        SpaceMatcher m;
        for (const auto& p : g.pages) m.add(p);
        for (const auto& t : g.targets) {
            auto linear = link_candidates_in_space(t, g.pages);
            ASSERT_EQ(m.candidates(t), linear) << t;
            ASSERT_EQ(m.best(t), linear.empty() ? std::nullopt : std::optional(linear[0])) << t;
        }
        // Replace a third of the pages the way a page write patches the cache.
        std::vector<LinkTarget> now = m.pages();
        for (std::size_t i = 0; i < g.pages.size(); i += 3) {
            LinkTarget p = g.pages[(i * 7) % g.pages.size()];
            p.doc_id = g.pages[i].doc_id;
            m.remove_matching(p.doc_id, p.rel_path);
            std::erase_if(now, [&](const LinkTarget& x) {
                return x.doc_id == p.doc_id || x.rel_path == p.rel_path;
            });
            m.add(p);
            now.push_back(p);
        }
        ASSERT_EQ(m.pages(), now);
        for (const auto& t : g.targets)
            ASSERT_EQ(m.candidates(t), link_candidates_in_space(t, now)) << t;
    }
}

TEST(Matcher, ResolvesOwnSpaceFirstThenLowerSpaceIds) {
    LinkTargets targets;
    const Uuid a = *Uuid::parse("00000000-0000-4000-8000-000000000001");
    const Uuid b = *Uuid::parse("00000000-0000-4000-8000-000000000002");
    const Uuid c = *Uuid::parse("00000000-0000-4000-8000-000000000003");
    targets.groups.push_back({a, {}});
    targets.groups.push_back({b, {}});
    targets.groups.push_back({c, {}});
    targets.groups[0].pages.add({"a1", "a.md", std::string("My Note"), {}});
    targets.groups[1].pages.add({"b1", "b.md", std::string("My Note"), {}});
    targets.groups[2].pages.add({"c1", "my-note.md", std::nullopt, {}});
    using R = std::optional<std::pair<Uuid, std::string>>;
    // A loose match in the own Space beats an exact title in another.
    EXPECT_EQ(resolve_link("My Note", targets, c), R({c, "c1"}));
    EXPECT_EQ(resolve_link("My Note", targets, b), R({b, "b1"}));
    const Uuid d = *Uuid::parse("00000000-0000-4000-8000-000000000004");
    EXPECT_EQ(resolve_link("my note", targets, d), R({a, "a1"}));
    EXPECT_EQ(resolve_link("nothing", targets, d), std::nullopt);
}

}  // namespace
}  // namespace halvo::vault
