// Wikilink extraction (targets, contexts, fences, property links) and the five matching rules.
#include <gtest/gtest.h>

#include "vault/wikilinks.hpp"

namespace halvo::vault {
namespace {

std::vector<std::string> targets(const std::string& text) {
    std::vector<std::string> out;
    for (const auto& l : extract_wikilinks(text)) out.push_back(l.raw_target);
    return out;
}

TEST(Wikilinks, TargetsAsWritten) {
    using V = std::vector<std::string>;
    EXPECT_EQ(targets("See [[Project Plan|the plan]]."), V{"Project Plan"});
    EXPECT_EQ(extract_wikilinks("See [[Project Plan|the plan]].")[0].context,
              "See [[Project Plan|the plan]].");
    EXPECT_EQ(targets("[[  Spaced  ]]"), V{"Spaced"});
    EXPECT_EQ(targets("[[   ]] [[]]"), V{});
    EXPECT_EQ(targets("[[a\\|b]]"), V{"a|b"});
    EXPECT_EQ(targets("[[a\\\\b]]"), V{"a\\b"});
    EXPECT_EQ(targets("[[a\\]b]]"), V{"a\\]b"});
    EXPECT_EQ(targets("[[Note#Heading]] [[folder/note.md]]"),
              (V{"Note#Heading", "folder/note.md"}));
    EXPECT_EQ(targets("[[a]]]"), V{"a"});
    EXPECT_EQ(targets("[[[[a]]"), V{"[[a"});
    EXPECT_EQ(targets("[[a|b|[c]]"), V{"a"});
    EXPECT_EQ(targets("`[[code]]` [[caf\xC3\xA9]]"), (V{"code", "caf\xC3\xA9"}));
    auto twice = extract_wikilinks("[[A]] and [[A]]");
    ASSERT_EQ(twice.size(), 2u);
    EXPECT_EQ(twice[0], twice[1]);
}

TEST(Wikilinks, LinesFencesAndFrontMatter) {
    const std::string text =
        "---\nid: x\ntitle: '[[T]]'\n---\n```js [[fence]]\n[[inside]]\n```\n[[after]]\n"
        "\t[[tab]] \r\n~~~\n[[tilde]]\n    ```\n[[hidden]]\n";
    auto links = extract_wikilinks(text);
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].raw_target, "after");
    EXPECT_EQ(links[1].context, "[[tab]]");
    EXPECT_EQ(links[2].raw_target, "tilde");
    EXPECT_FALSE(links[0].prop_key);
}

TEST(Wikilinks, PropertyLinks) {
    auto links = extract_property_links(
        "---\nzeta: '[[Z]]'\nrelated: ['[[A]]', '[[B]]']\nrefs: see [[A]] and [[B]]\n"
        "meta: {owner: '[[Ann]]'}\nn: 5\ntitle: '[[no]]'\n---\n");
    std::vector<std::string> got;
    for (const auto& l : links) got.push_back(*l.prop_key + "|" + l.raw_target + "|" + l.context);
    EXPECT_EQ(got, (std::vector<std::string>{
                       "meta|Ann|meta: [[Ann]]", "refs|A|refs: see [[A]] and [[B]]",
                       "refs|B|refs: see [[A]] and [[B]]", "related|A|related: [[A]]",
                       "related|B|related: [[B]]", "zeta|Z|zeta: [[Z]]"}));
}

TEST(Wikilinks, LooseKey) {
    EXPECT_EQ(loose_link_key("  My_Doc--Name "), "my doc name");
    EXPECT_EQ(loose_link_key("-old-"), "old");
    EXPECT_EQ(loose_link_key("a\xC2\xA0\xC2\xA0"
                             "b"),
              "a b");
    EXPECT_EQ(loose_link_key(""), "");
    EXPECT_EQ(loose_link_key(" -_ "), "");
}

TEST(Wikilinks, MatchingRules) {
    auto page = [](std::string id, std::string path, std::optional<std::string> title = {},
                   std::vector<std::string> aliases = {}) {
        return LinkTarget{std::move(id), std::move(path), std::move(title), std::move(aliases)};
    };
    using V = std::vector<std::string>;
    std::vector<LinkTarget> pages = {page("t", "x/Weekly Plan.md"),
                                     page("w", "w.md", "weekly plan"),
                                     page("wp", "z.md", std::nullopt, {"WP"}),
                                     page("b", "b/Plan.md"),
                                     page("a", "a/plan.md"),
                                     page("q1", "Plans/Q3.md"),
                                     page("q2", "Archive/Plans/Q3.md"),
                                     page("sub", "ideas/subnote.md"),
                                     page("mn", "my-note.md"),
                                     page("n", "note.md")};
    EXPECT_EQ(link_candidates_in_space("Weekly Plan", pages), V{"w"});
    EXPECT_EQ(link_candidates_in_space("wp", pages), V{"wp"});
    EXPECT_EQ(link_candidates_in_space("plan", pages), (V{"a", "b"}));
    EXPECT_EQ(link_candidates_in_space("plans/q3", pages), (V{"q2", "q1"}));
    EXPECT_EQ(link_candidates_in_space("subnote", pages), V{"sub"});
    EXPECT_EQ(link_candidates_in_space("My Note", pages), V{"mn"});
    EXPECT_EQ(link_candidates_in_space("weekly-plan", pages), (V{"w", "t"}));
    EXPECT_EQ(link_candidates_in_space("note.md", pages), V{});
    EXPECT_EQ(link_candidates_in_space("   ", pages), V{});
    EXPECT_EQ(link_candidates_in_space("Note#Heading", pages), V{});
    EXPECT_EQ(link_candidates_in_space("tes/plan", {page("p", "projects/notes/plan.md")}), V{"p"});
}

}  // namespace
}  // namespace halvo::vault
