// Commit id pairs as 40-digit lowercase text, split into the statement's two lists.
#include "sync/commit_pairs.hpp"

#include <git2.h>
#include <gtest/gtest.h>

#include "db/db_test_support.hpp"

using namespace halvo;

namespace {
git_oid oid(const char* hex) {
    git_oid o;
    EXPECT_EQ(git_oid_fromstr(&o, hex), 0);
    return o;
}
}  // namespace

TEST(CommitPairs, LowercaseFortyDigitsInPairOrder) {
    auto a = oid("ABCDEF0123456789ABCDEF0123456789ABCDEF01");
    auto b = oid("0000000000000000000000000000000000000001");
    auto [from, to] = sync::commit_pair_hex({a, b});
    EXPECT_EQ(from, "abcdef0123456789abcdef0123456789abcdef01");
    EXPECT_EQ(to, "0000000000000000000000000000000000000001");

    auto lists = sync::commit_remap_lists({{a, b}, {b, a}});
    EXPECT_EQ(lists.from, (std::vector<std::string>{from, to}));
    EXPECT_EQ(lists.to, (std::vector<std::string>{to, from}));
    EXPECT_TRUE(sync::commit_remap_lists({}).from.empty());
}

// The remap statement against the real server: only rows of the Space naming an old commit, in
// exactly the 40-digit lowercase form, move.
TEST(CommitPairs, RemapMovesOnlyMatchingRowsOfTheSpace) {
    test::TempDir dir{"halvo-sync-remap"};
    db::PgServer server(test::server_settings_in(dir.path()));
    server.setup();
    server.start();
    auto pool = db::open_interactive_pool(server.url("postgres"));
    pool.execute(
        "create table files (project_id uuid not null, rel_path text not null, last_commit text)");
    auto space = Uuid::v4(), other = Uuid::v4();
    auto old1 = oid("1111111111111111111111111111111111111111"),
         new1 = oid("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    auto old3 = oid("abcdef0123456789abcdef0123456789abcdef01");
    auto old2 = oid("2222222222222222222222222222222222222222"),
         new2 = oid("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
    auto add = [&](const Uuid& p, const char* path, const char* commit) {
        pool.execute("insert into files values ($1, $2, $3)", {p, path, commit});
    };
    add(space, "a.md", "1111111111111111111111111111111111111111");
    add(space, "b.md", "2222222222222222222222222222222222222222");
    add(space, "c.md", "3333333333333333333333333333333333333333");  // names no old commit
    add(space, "d.md", "ABCDEF0123456789ABCDEF0123456789ABCDEF01");  // not the lowercase form
    add(other, "a.md", "1111111111111111111111111111111111111111");  // another Space
    EXPECT_EQ(sync::remap_last_commit(pool, space, {}), 0u);
    EXPECT_EQ(sync::remap_last_commit(pool, space, {{old1, new1}, {old2, new2}, {old3, new1}}), 2u);
    auto at = [&](const Uuid& p, const char* path) {
        return pool
            .query_one("select last_commit from files where project_id = $1 and rel_path = $2",
                       {p, path})
            .text("last_commit");
    };
    EXPECT_EQ(at(space, "a.md"), "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    EXPECT_EQ(at(space, "b.md"), "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
    EXPECT_EQ(at(space, "c.md"), "3333333333333333333333333333333333333333");
    EXPECT_EQ(at(space, "d.md"), "ABCDEF0123456789ABCDEF0123456789ABCDEF01");
    EXPECT_EQ(at(other, "a.md"), "1111111111111111111111111111111111111111");
    server.stop();
}
