// The link guard and the park cache's small pieces.
#include <gtest/gtest.h>

#include <filesystem>

#include "blob_test_support.hpp"
#include "blobs/disk_blob_ids.hpp"
#include "blobs/space_path.hpp"
#include "core/text.hpp"
#include "git/error.hpp"
#include "git/handles.hpp"
#include "support/test_support.hpp"

using namespace halvo;
namespace fs = std::filesystem;

TEST(SpacePath, RefusesPathsOutsideAndLinksOnTheWay) {
    test::TempDir dir;
    auto space = dir.path();
    auto refusal = [&](const fs::path& p) -> std::optional<blobs::SpacePathError> {
        try {
            blobs::check_space_path(space, p);
            return std::nullopt;
        } catch (const Error& e) {
            auto* s = blobs::space_path_error(e);
            EXPECT_NE(s, nullptr);
            return s ? std::optional(*s) : std::nullopt;
        }
    };
    // Not yet existing folders are fine.
    EXPECT_FALSE(refusal(space / "docs" / "big.bin"));
    auto r = refusal(space);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, blobs::SpacePathError::Kind::outside_root);
    r = refusal(space / "docs" / ".." / ".." / "x");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->display(),
              (space / "docs" / ".." / ".." / "x").string() + " is outside the Space folder");

    test::TempDir elsewhere;
    fs::create_symlink(elsewhere.path(), space / "docs");
    r = refusal(space / "docs" / "big.bin");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rel, "docs");
    EXPECT_EQ(r->display(),
              "docs is a shortcut on this computer, not a file or folder. Remove the shortcut and "
              "try again.");
    fs::remove(space / "docs");
    fs::create_directories(space / "docs");
    fs::create_symlink(elsewhere.path() / "f", space / "docs" / "big.bin");
    r = refusal(space / "docs" / "big.bin");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rel, "docs/big.bin");
}

TEST(ParkCache, ParksMatchesAndNamesTemporaries) {
    test::TempDir dir;
    auto space = dir.path();
    test::write_bytes(space / "f.bin", "blob bytes");
    auto sha = hash::sha256_hex("blob bytes");
    blobs::park_in_blob_cache(space, space / "f.bin", sha);
    auto entry = space / ".git" / "kaddis-blob-cache" / sha;
    EXPECT_EQ(test::read_bytes(entry), "blob bytes");
    EXPECT_FALSE(fs::exists(space / "f.bin"));

    EXPECT_TRUE(blobs::file_matches_blob(entry, {sha, 10}));
    EXPECT_FALSE(blobs::file_matches_blob(entry, {sha, 11}));
    std::string upper = sha;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_FALSE(blobs::file_matches_blob(entry, {upper, 10}));
    EXPECT_FALSE(blobs::file_matches_blob(space / "missing", {sha, 10}));

    auto a = blobs::blob_cache_temp_path(space, sha), b = blobs::blob_cache_temp_path(space, sha);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path(), entry.parent_path());
    EXPECT_TRUE(text::ends_with(a.filename().string(), ".tmp"));

    auto [empty_sha, n] = (test::write_bytes(space / "e", ""), blobs::hash_file_at(space / "e"));
    EXPECT_EQ(empty_sha, hash::sha256_hex(""));
    EXPECT_EQ(n, 0u);
}

TEST(DiskBlobIds, HashFilesBehindTheLinkGuard) {
    test::TempDir dir;
    auto space = dir.path();
    git::ensure_init();
    git::Repository repo;
    git::check(git_repository_init(repo.out(), space.c_str(), 0));
    test::write_bytes(space / "a.txt", "hello\n");
    fs::create_directories(space / "folder");
    fs::create_symlink(space / "a.txt", space / "link.txt");
    // git's own id of "hello\n".
    const std::string hello = "ce013625030ba8dba906f756967f9e9ca394464a";
    EXPECT_EQ(blobs::git_blob_id_of_file(repo.get(), space, space / "a.txt"), hello);
    EXPECT_FALSE(blobs::git_blob_id_of_file(repo.get(), space, space / "link.txt"));
    EXPECT_FALSE(blobs::git_blob_id_of_file(repo.get(), space, space / "folder"));
    EXPECT_FALSE(blobs::git_blob_id_of_file(repo.get(), space, space / "missing"));

    blobs::ObjectId recorded{};
    recorded[0] = 0xab;
    auto ids = blobs::collect_disk_blob_ids(
        repo.get(), space,
        {{"a.txt", "", recorded, std::nullopt}, {"missing", "", std::nullopt, recorded}});
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0].on_disk, hello);
    EXPECT_EQ(ids[0].first_recorded, "ab" + std::string(38, '0'));
    EXPECT_FALSE(ids[0].second_recorded);
    EXPECT_FALSE(ids[1].on_disk);
    EXPECT_EQ(ids[1].second_recorded, "ab" + std::string(38, '0'));
}
