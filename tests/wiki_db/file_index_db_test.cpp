// `files` rows written for an indexed file and read back: the hash, the path key shared by paths
// differing in case, and the local-only and blob state cleared by a rewrite.
#include <gtest/gtest.h>

#include "core/hash.hpp"
#include "vault/index_file.hpp"
#include "wiki_db_fixture.hpp"

namespace halvo::vault {
namespace {

class FileIndex : public test::WikiDbFixture {};

TEST_F(FileIndex, WritesAndRewritesTheRowOfAPathKey) {
    auto space = add_space("s");
    EXPECT_FALSE(get_indexed_file(pool(), space, "uploads/a.png"));
    auto t = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    auto row =
        index_files(
            pool(), space, "/nonexistent",
            {{"uploads/a.png", "one", std::chrono::time_point_cast<std::chrono::nanoseconds>(t)}},
            std::nullopt)
            .front();
    EXPECT_EQ(row.project_id, space);
    EXPECT_EQ(row.rel_path, "uploads/a.png");
    EXPECT_EQ(row.content_hash, hash::sha256_hex("one"));
    EXPECT_FALSE(row.last_commit);
    EXPECT_FALSE(row.local_only);
    EXPECT_EQ(row.mtime, t);
    pool().execute("update files set local_only = true, blob_sha256 = 'x' where project_id = $1",
                   {space});
    // The same key in another case takes the row over.
    row = index_file(pool(), space, "/nonexistent", "Uploads/A.png", "two", std::string("c1"));
    EXPECT_EQ(row.rel_path, "Uploads/A.png");
    EXPECT_EQ(row.content_hash, hash::sha256_hex("two"));
    EXPECT_EQ(row.last_commit, "c1");
    EXPECT_FALSE(row.local_only);
    EXPECT_FALSE(row.blob_sha256);
    EXPECT_EQ(pool().query_one("select count(*) as n from files").int64("n"), 1);
    EXPECT_FALSE(get_indexed_file(pool(), space, "uploads/a.png"));
    EXPECT_TRUE(get_indexed_file(pool(), space, "Uploads/A.png"));
}

}  // namespace
}  // namespace halvo::vault
