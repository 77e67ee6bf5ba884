// Hashing one file: its kind by size, name and Space, the local fingerprint, blob pointers left in
// the folder, stamping before hashing, and the blob pointer text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/hash.hpp"
#include "support/test_support.hpp"
#include "watcher/hashing.hpp"

namespace halvo::watcher {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

constexpr std::uint64_t MiB = 1'048'576;

struct Space {
    TempDir dir;
    fs::path root = dir.path();
    fs::path file(const std::string& rel, std::uint64_t size) {
        auto p = root / rel;
        fs::create_directories(p.parent_path());
        test::write_text(p, "");
        fs::resize_file(p, size);
        return p;
    }
    HashResult hash(const std::string& rel, bool cloud) {
        return hash_files_task(root / rel, root, rel, cloud);
    }
};

TEST(Hashing, KindBySizeNameAndSpace) {
    Space s;
    s.file("exact.bin", MiB);
    s.file("over.bin", MiB + 1);
    s.file("notes.md", 2 * MiB);
    s.file("image.png", 2 * MiB);
    EXPECT_TRUE(std::holds_alternative<ContentEntry>(s.hash("exact.bin", true).kind));
    auto blob = s.hash("over.bin", true);
    ASSERT_TRUE(std::holds_alternative<BlobEntry>(blob.kind));
    EXPECT_EQ(std::get<BlobEntry>(blob.kind).size, MiB + 1);
    EXPECT_EQ(std::get<BlobEntry>(blob.kind).sha256, hash::sha256_hex(std::string(MiB + 1, '\0')));
    EXPECT_TRUE(std::holds_alternative<ContentEntry>(s.hash("notes.md", true).kind));
    EXPECT_TRUE(std::holds_alternative<ContentEntry>(s.hash("image.png", false).kind));
    auto content = std::get<ContentEntry>(s.hash("exact.bin", true).kind);
    EXPECT_EQ(content.hash, hash::sha256_hex(content.bytes));
}

TEST(Hashing, LocalOnlyFingerprints) {
    Space s;
    s.file("big/.env", 2 * MiB);
    test::write_text(s.root / ".env", "SECRET=1\n");
    auto big = s.hash("big/.env", true);
    auto& lo = std::get<LocalOnlyEntry>(big.kind);
    struct stat st {};
    ::stat((s.root / "big/.env").c_str(), &st);
    EXPECT_EQ(lo.fingerprint, "local:2097152:" + std::to_string(st.st_mtim.tv_sec));
    EXPECT_EQ(lo.reason, "secret");
    auto small = std::get<LocalOnlyEntry>(s.hash(".env", true).kind);
    EXPECT_EQ(small.fingerprint, "local:" + hash::sha256_hex("SECRET=1\n"));
}

TEST(Hashing, PointersIgnoredFilesAndLinks) {
    Space s;
    BlobPointer p{std::string(64, 'a'), 42};
    test::write_text(s.root / "clip.mp4", blob_pointer_text(p));
    EXPECT_TRUE(std::holds_alternative<NothingToIndex>(s.hash("clip.mp4", true).kind));
    test::write_text(s.root / "long.txt", blob_pointer_text(p) + std::string(200, ' '));
    EXPECT_TRUE(std::holds_alternative<ContentEntry>(s.hash("long.txt", true).kind));
    test::write_text(s.root / "a.swp", "x");
    EXPECT_TRUE(std::holds_alternative<NothingToIndex>(s.hash("a.swp", true).kind));
    fs::create_directories(s.root / "real");
    test::write_text(s.root / "real/x.md", "---\nid: A\n---\n");
    fs::create_directory_symlink(s.root / "real", s.root / "linked");
    EXPECT_TRUE(std::holds_alternative<NothingToIndex>(s.hash("linked/x.md", true).kind));

    EXPECT_EQ(read_blob_pointer(blob_pointer_text(p)), p);
    EXPECT_EQ(
        read_blob_pointer("kaddis-blob v1\r\nsha256 " + std::string(64, 'a') + "\r\nsize 42\r\n"),
        p);
    EXPECT_FALSE(
        read_blob_pointer("kaddis-blob v1\nsha256 " + std::string(64, 'A') + "\nsize 1\n"));
    EXPECT_FALSE(read_blob_pointer("kaddis-blob v1\nsha256 " + std::string(64, 'a') + "\nsize 1"));
}

TEST(Hashing, NewPagesAreStampedOnDiskAndHashedStamped) {
    Space s;
    test::write_text(s.root / "notes/Plan.md", "Hello\n");
    auto r = s.hash("notes/Plan.md", true);
    auto& c = std::get<ContentEntry>(r.kind);
    EXPECT_EQ(c.bytes, "---\nid: 60C3D2F7NH8YP1KGN5WTJQRK4P\ntitle: Plan\n---\n\nHello\n");
    EXPECT_EQ(test::read_text(s.root / "notes/Plan.md"), c.bytes);
    EXPECT_EQ(c.hash, hash::sha256_hex(c.bytes));
    // Read again: nothing left to stamp, the same text.
    EXPECT_EQ(std::get<ContentEntry>(s.hash("notes/Plan.md", true).kind).bytes, c.bytes);
}

}  // namespace
}  // namespace halvo::watcher
