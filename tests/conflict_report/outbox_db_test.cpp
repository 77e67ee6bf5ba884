// record_conflict_outcome copies only head-decided conflict rows, with the card's open time;
// prune_conflict_outcomes keeps answers by their shipping and answer ages.
#include <gtest/gtest.h>

#include "conflict_report/outbox.hpp"
#include "support/local_index_fixture.hpp"

namespace halvo::conflict_report {
namespace {

class Outbox : public test::LocalIndexFixture {
  protected:
    void SetUp() override {
        LocalIndexFixture::SetUp();
        auto ws = pool()
                      .query_one(
                          "insert into workspaces (name, root_path) values ('W', '/w') "
                          "returning id")
                      .uuid("id");
        space = pool()
                    .query_one(
                        "insert into projects (workspace_id, name, slug) values ($1, 's', "
                        "'s') returning id",
                        {ws})
                    .uuid("id");
    }
    void conflict(const std::string& path, const std::string& origin,
                  const std::string& created = "now()") {
        pool().execute(
            "insert into sync_conflicts (project_id, rel_path, origin, copy_rel_path, "
            "mine_at, created_at) values ($1, $2, $3, $2 || ' (conflicted copy)', "
            "'copy', " +
                created + ")",
            {space, path, origin});
    }
    std::int64_t rows(const std::string& where = "true") {
        return pool()
            .query_one("select count(*) as n from conflict_outcome_outbox where " + where)
            .int64("n");
    }
    Uuid space;
};

TEST_F(Outbox, OnlyHeadDecidedConflictsAreRecorded) {
    conflict("a.md", "head", "now() - interval '2 seconds'");
    conflict("p.md", "peers");
    conflict("future.md", "head", "now() + interval '1 hour'");
    record_conflict_outcome(pool(), space, "a.md", "keep_mine");
    record_conflict_outcome(pool(), space, "p.md", "merged");
    record_conflict_outcome(pool(), space, "none.md", "merged");
    record_conflict_outcome(pool(), space, "a.md", "Keep_mine");
    record_conflict_outcome(pool(), space, "future.md", "settled_elsewhere");
    EXPECT_EQ(rows(), 2);
    auto a = pool().query_one(
        "select copy_rel_path, resolution, mine_at, card_open_ms, synced_at is null as pending "
        "from "
        "conflict_outcome_outbox where rel_path = 'a.md'");
    EXPECT_EQ(a.text("copy_rel_path"), "a.md (conflicted copy)");
    EXPECT_EQ(a.text("resolution"), "keep_mine");
    EXPECT_EQ(a.text("mine_at"), "copy");
    EXPECT_GE(a.int64("card_open_ms"), 2000);
    EXPECT_TRUE(a.boolean("pending"));
    EXPECT_EQ(rows("rel_path = 'future.md' and card_open_ms = 0"), 1);
    // After the conflict row is gone nothing more is recorded, and a failing insert stays quiet.
    pool().execute("delete from sync_conflicts where rel_path = 'a.md'");
    record_conflict_outcome(pool(), space, "a.md", "take_theirs");
    EXPECT_EQ(rows(), 2);
    pool().execute("alter table conflict_outcome_outbox rename to outbox_away");
    record_conflict_outcome(pool(), space, "p.md", "merged");
    prune_conflict_outcomes(pool());
    pool().execute("alter table outbox_away rename to conflict_outcome_outbox");
}

TEST_F(Outbox, PruneKeepsShippedRowsSevenDaysAndUnshippedThirty) {
    for (const char* when :
         {"synced_at = now() - interval '6 days'",
          "synced_at = now() - "
          "interval '8 days'",
          "resolved_at = now() - interval '29 days'", "resolved_at = now() - interval '31 days'"}) {
        auto id = pool()
                      .query_one(
                          "insert into conflict_outcome_outbox (project_id, rel_path, "
                          "resolution) values ($1, 'x.md', 'merged') returning id",
                          {space})
                      .uuid("id");
        pool().execute(std::string("update conflict_outcome_outbox set ") + when +
                           ", rel_path = $2 where id = $1",
                       {id, std::string(when)});
    }
    prune_conflict_outcomes(pool());
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(rows("rel_path like '%6 days%' or rel_path like '%29 days%'"), 2);
}

}  // namespace
}  // namespace halvo::conflict_report
