// Link rows: extraction stored with contexts and property keys, resolution across Spaces, the
// target cache and its patching, and broken links that heal when their page arrives.
#include <gtest/gtest.h>

#include "vault/link_targets.hpp"
#include "vault/page_index.hpp"
#include "vault_db_fixture.hpp"

namespace halvo::vault {
namespace {

class Links : public test::VaultDbFixture {
  protected:
    std::optional<std::string> dst(const std::string& src, const std::string& raw) {
        auto row = pool().query_one(
            "select dst_doc_id from links where src_doc_id = $1 and raw_target = $2 limit 1",
            {src, raw});
        return row.opt_text("dst_doc_id");
    }
};

TEST_F(Links, RowsOfADocument) {
    auto s = add_space("s");
    put(s, "s", "t.md", "---\nid: T\ntitle: Target\n---\n");
    put(s, "s", "src.md",
        "---\nid: S\nrelated: ['[[Target]]']\n---\nSee [[Target|it]] and [[Missing]].\n");
    auto rows = pool().query(
        "select raw_target, dst_project_id, dst_doc_id, context, prop_key from links order by "
        "prop_key nulls first, raw_target");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text("raw_target"), "Missing");
    EXPECT_TRUE(rows[0].is_null("dst_project_id"));
    EXPECT_EQ(rows[1].text("dst_doc_id"), "T");
    EXPECT_EQ(rows[1].uuid("dst_project_id"), s);
    EXPECT_EQ(rows[1].text("context"), "See [[Target|it]] and [[Missing]].");
    EXPECT_EQ(rows[2].text("prop_key"), "related");
    EXPECT_EQ(rows[2].text("context"), "related: [[Target]]");
    // Rewriting without links leaves none.
    put(s, "s", "src.md", "---\nid: S\n---\nno links\n");
    EXPECT_EQ(count("select count(*) as n from links"), 0);
}

// A rewrite ends with the rows of the new text alone, as if all were deleted and inserted again,
// but a row the text still gives (same target, context and property) keeps its place.
TEST_F(Links, ARewriteKeepsTheRowsItStillHas) {
    auto s = add_space("s");
    put(s, "s", "t.md", "---\nid: T\n---\n");
    put(s, "s", "src.md", "---\nid: S\n---\nA [[T]]\nB [[T]]\nC [[Missing]]\nE [[T]] [[T]]\n");
    auto ids = [&] {
        std::multimap<std::string, std::string> out;  // context -> id
        for (const auto& r : pool().query("select id::text as id, context from links"))
            out.emplace(r.text("context"), r.text("id"));
        return out;
    };
    const auto before = ids();
    ASSERT_EQ(before.size(), 5u);
    put(s, "s", "src.md", "---\nid: S\n---\nA [[T]]\nC [[Missing]]\nD [[New]]\nE [[T]]\n");
    const auto after = ids();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after.find("A [[T]]")->second, before.find("A [[T]]")->second);
    EXPECT_EQ(after.find("C [[Missing]]")->second, before.find("C [[Missing]]")->second);
    EXPECT_EQ(after.count("B [[T]]"), 0u);
    EXPECT_EQ(after.count("E [[T]]"), 1u);  // a new line: a new row, both old ones gone
    EXPECT_EQ(after.count("E [[T]] [[T]]"), 0u);
    EXPECT_EQ(dst("S", "New"), std::nullopt);
    // Of two equal rows, a text with one of them keeps one.
    put(s, "s", "src.md", "---\nid: S\n---\nE [[T]]\nE [[T]]\n");
    const auto twice = ids();
    put(s, "s", "src.md", "---\nid: S\n---\nE [[T]]\n");
    const auto once = ids();
    ASSERT_EQ(once.size(), 1u);
    EXPECT_EQ(twice.size(), 2u);
    EXPECT_NE(std::find_if(twice.begin(), twice.end(),
                           [&](const auto& e) { return e.second == once.begin()->second; }),
              twice.end());
    EXPECT_EQ(dst("S", "T"), "T");
    // The same text whose target now resolves elsewhere gets the new target.
    put(s, "s", "src.md", "---\nid: S\n---\nX [[Later]]\n");
    {
        HeldReresolution hold;
        put(s, "s", "later.md", "---\nid: L\n---\n");
    }
    EXPECT_FALSE(dst("S", "Later"));
    put(s, "s", "src.md", "---\nid: S\n---\nX [[Later]]\n");
    EXPECT_EQ(dst("S", "Later"), "L");
}

TEST_F(Links, BrokenLinksHealWhenTheirPageArrives) {
    auto s = add_space("s");
    auto other = add_space("o");
    put(s, "s", "a.md", "---\nid: A\n---\n[[Later Page]] [[Later Page]] [[nowhere]]\n");
    EXPECT_FALSE(dst("A", "Later Page"));
    put(other, "o", "later-page.md", "---\nid: L\n---\n");
    EXPECT_EQ(dst("A", "Later Page"), "L");
    EXPECT_EQ(count("select count(*) as n from links where dst_doc_id = 'L'"), 2);
    EXPECT_FALSE(dst("A", "nowhere"));
    // The own Space wins over an earlier resolution's Space only on a fresh write.
    put(s, "s", "later page.md", "---\nid: L2\n---\n");
    EXPECT_EQ(dst("A", "Later Page"), "L");
    put(s, "s", "a.md", "---\nid: A\n---\n[[Later Page]]\n");
    EXPECT_EQ(dst("A", "Later Page"), "L2");

    // While a whole Space is rebuilt, page writes leave broken links alone.
    put(s, "s", "b.md", "---\nid: B\n---\n[[Rebuilt]]\n");
    space_rebuilds_running++;
    put(s, "s", "rebuilt.md", "---\nid: R\n---\n");
    space_rebuilds_running--;
    EXPECT_FALSE(dst("B", "Rebuilt"));
    EXPECT_EQ(reresolve_broken_links(pool()), 1u);
    EXPECT_EQ(dst("B", "Rebuilt"), "R");
}

TEST_F(Links, ResolveBrokenLinksCountsRows) {
    auto s = add_space("s");
    put(s, "s", "a.md", "---\nid: A\n---\n[[X]] [[X]]\n");
    EXPECT_EQ(resolve_broken_links(pool(), {}), 0u);
    EXPECT_EQ(resolve_broken_links(pool(), {{s, "A", "X"}}), 0u);
    auto file = upsert_file_row(pool(), s, "x.md", "h", std::nullopt);
    pool().execute(
        "insert into pages (file_id, project_id, doc_id, rel_path) values ($1, $2, 'X', 'x.md')",
        {file, s});
    EXPECT_EQ(resolve_broken_links(pool(), {{s, "A", "X"}, {s, "A", "X"}}), 2u);
}

TEST_F(Links, LostAccessSpacesAreNoTargets) {
    auto s = add_space("s");
    auto gone = add_space("g");
    put(gone, "g", "t.md", "---\nid: T\ntitle: Target\n---\n");
    pool().execute(
        "update projects set access_lost_at = now(), access_lost_reason = 'workspace-boundary' "
        "where id = $1",
        {gone});
    put(s, "s", "a.md", "---\nid: A\n---\n[[Target]]\n");
    EXPECT_FALSE(dst("A", "Target"));
    auto targets = load_link_targets(pool());
    EXPECT_FALSE(targets->find(gone));
}

TEST_F(Links, TheCacheFollowsPageWrites) {
    auto s = add_space("s");
    put(s, "s", "a.md", "---\nid: A\ntitle: One\n---\n");
    auto first = load_link_targets(pool());
    EXPECT_TRUE(link_target_cache_filled());
    // A page write patches the cached table; the reader's snapshot stays as it was.
    put(s, "s", "b.md", "---\nid: B\ntitle: Two\n---\n");
    ASSERT_TRUE(link_target_cache_filled());
    auto second = load_link_targets(pool());
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->find(s)->pages.size(), 1u);
    EXPECT_EQ(second->find(s)->pages.size(), 2u);
    // A page removed behind the cache's back: the next write empties it.
    pool().execute("delete from pages where doc_id = 'A'");
    put(s, "s", "b.md", "---\nid: B\ntitle: Two again\n---\n");
    EXPECT_FALSE(link_target_cache_filled());
    // An id change moves the cached target.
    load_link_targets(pool());
    put(s, "s", "b.md", "---\nid: B2\ntitle: Two\n---\n");
    auto third = load_link_targets(pool());
    auto pages = third->find(s)->pages.pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].doc_id, "B2");
    EXPECT_EQ(count("select count(*) as n from pages"), 1);
    // A new Space's first page adds a group in Space id order.
    auto t = add_space("t");
    put(t, "t", "c.md", "---\nid: C\n---\n");
    auto fourth = load_link_targets(pool());
    ASSERT_EQ(fourth->groups.size(), 2u);
    EXPECT_LT(fourth->groups[0].project_id, fourth->groups[1].project_id);
}

// A batch of pages resolves its links against the committed pages and its own, leaves a reader's
// snapshot as it was, and leaves the cache holding every page.
TEST_F(Links, ABatchResolvesAgainstItsOwnPages) {
    auto s = add_space("s");
    put(s, "s", "a.md", "---\nid: A\ntitle: Old\n---\n");
    auto held = load_link_targets(pool());
    const std::string b = "---\nid: B\n---\n[[C]] [[Old]] [[nowhere]]\n";
    const std::string c = "---\nid: C\n---\n";
    index_pages(pool(), s,
                {{upsert_file_row(pool(), s, "b.md", "hb", std::nullopt), "b.md", b},
                 {upsert_file_row(pool(), s, "c.md", "hc", std::nullopt), "c.md", c}});
    EXPECT_EQ(dst("B", "C"), "C");
    EXPECT_EQ(dst("B", "Old"), "A");
    EXPECT_FALSE(dst("B", "nowhere"));
    EXPECT_EQ(held->find(s)->pages.size(), 1u);
    ASSERT_TRUE(link_target_cache_filled());
    EXPECT_EQ(load_link_targets(pool())->find(s)->pages.size(), 3u);
}

TEST_F(Links, IndexStats) {
    auto stats = index_stats(pool());
    EXPECT_EQ(stats.pages, 0);
    EXPECT_FALSE(stats.newest);
    add_space("s");
    EXPECT_EQ(index_stats(pool()).spaces, 1);
}

}  // namespace
}  // namespace halvo::vault
