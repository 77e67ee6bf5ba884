// The upload store on real folders: stored names, reuse of the same bytes, the 12-digit name on a
// clash, limits, and links that must not be followed.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/error.hpp"
#include "core/hash.hpp"
#include "support/test_support.hpp"
#include "wiki/uploads.hpp"

namespace halvo::wiki {
namespace {
namespace fs = std::filesystem;
using test::TempDir;

std::string error_of(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const Error& e) {
        return e.display();
    }
    return "";
}

TEST(StoredUploadName, Cases) {
    const std::string h = "3f9a2c81d0e4" + std::string(52, '0');
    struct Case {
        const char* given;
        std::size_t digits;
        const char* stored;
    } cases[] = {
        {"photo.png", 6, "photo-3f9a2c.png"},
        {"notes", 12, "notes-3f9a2c81d0e4"},
        {"C:\\Users\\ana\\Report Q3.PDF", 6, "Report_Q3-3f9a2c.PDF"},
        {"dir/sub/.bashrc", 6, ".bashrc-3f9a2c"},
        {"archive.tar.gz", 6, "archive.tar-3f9a2c.gz"},
        {"trailing..", 6, "trailing-3f9a2c"},
        {"name.", 6, "name-3f9a2c"},
        {"", 6, "attachment-3f9a2c"},
        {"/", 6, "attachment-3f9a2c"},
        {"C:", 6, "attachment-3f9a2c"},
        {"a/..", 6, "attachment-3f9a2c"},
        {"___", 6, "attachment-3f9a2c"},
        {"$$$", 6, "attachment-3f9a2c"},
        {"._.", 6, "attachment-3f9a2c"},
        {"café☕.txt", 6, "café_-3f9a2c.txt"},
        {"a b&c.md", 6, "a_b_c-3f9a2c.md"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stored_upload_name(c.given, h, c.digits), c.stored) << c.given;
    // A long stem is shortened; the extension is kept.
    auto long_name = stored_upload_name(std::string(200, 'x') + ".png", h, 6);
    EXPECT_LE(long_name.size(), 80u + 7 + 4);
    EXPECT_TRUE(long_name.ends_with("-3f9a2c.png")) << long_name;
}

TEST(UploadRelPath, SameBytesReusedClashTakesTwelveDigits) {
    TempDir space("halvo-upload");
    const std::string a = "first bytes", b = "other bytes";
    auto ha = hash::sha256_hex(a), hb = hash::sha256_hex(b);
    auto p1 = upload_rel_path(space.path(), "proj", a, "photo.png");
    EXPECT_EQ(p1, "uploads/photo-" + ha.substr(0, 6) + ".png");
    EXPECT_EQ(test::read_text(space / "proj" / p1), a);
    auto before = fs::last_write_time(space / "proj" / p1);
    EXPECT_EQ(upload_rel_path(space.path(), "proj", a, "photo.png"), p1);
    EXPECT_EQ(fs::last_write_time(space / "proj" / p1), before);

    // Other bytes under the 6-digit name of `b`: `b` moves to its 12-digit name.
    auto b6 = space / "proj" / "uploads" / ("photo-" + hb.substr(0, 6) + ".png");
    test::write_text(b6, "squatter");
    auto p2 = upload_rel_path(space.path(), "proj", b, "photo.png");
    EXPECT_EQ(p2, "uploads/photo-" + hb.substr(0, 12) + ".png");
    EXPECT_EQ(test::read_text(space / "proj" / p2), b);
    EXPECT_EQ(test::read_text(b6), "squatter");
    EXPECT_EQ(upload_rel_path(space.path(), "proj", b, "photo.png"), p2);

    // Both names taken by other contents.
    test::write_text(space / "proj" / p2, "changed");
    EXPECT_EQ(error_of([&] { upload_rel_path(space.path(), "proj", b, "dir/photo.png"); }),
              "upload name collision for dir/photo.png");
    // Nothing else was left behind (no temporary files).
    std::size_t n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(space / "proj" / "uploads")) ++n;
    EXPECT_EQ(n, 3u);
}

TEST(UploadRelPath, Limits) {
    TempDir space("halvo-upload");
    EXPECT_EQ(error_of([&] { upload_rel_path(space.path(), "", "", "a.txt"); }), "empty file");
    std::string big(kMaxUploadBytes + 1, 'x');
    EXPECT_EQ(error_of([&] { upload_rel_path(space.path(), "", big, "a.txt"); }),
              "file too large (26214401 bytes; max 26214400)");
    EXPECT_FALSE(fs::exists(space / "uploads"));
    big.pop_back();
    auto p = upload_rel_path(space.path(), "", big, "a.txt");
    EXPECT_EQ(fs::file_size(space / p), kMaxUploadBytes);
    EXPECT_EQ(upload_rel_path(space.path(), "", "x", "a.txt"),
              "uploads/a-" + hash::sha256_hex("x").substr(0, 6) + ".txt");
}

TEST(UploadRelPath, NeverFollowsALink) {
    TempDir space("halvo-upload");
    TempDir outside("halvo-outside");
    const std::string bytes = "payload";
    auto name = "f-" + hash::sha256_hex(bytes).substr(0, 6) + ".bin";
    // `uploads` is a link out of the Space: refused, nothing written outside.
    fs::create_directories(space / "p1");
    fs::create_directory_symlink(outside.path(), space / "p1" / "uploads");
    EXPECT_NE(error_of([&] { upload_rel_path(space.path(), "p1", bytes, "f.bin"); }), "");
    // The project folder itself is a link.
    fs::create_directory_symlink(outside.path(), space / "p2");
    EXPECT_NE(error_of([&] { upload_rel_path(space.path(), "p2", bytes, "f.bin"); }), "");
    EXPECT_TRUE(fs::is_empty(outside.path()));
    // A link under the chosen name, even to the same bytes, is passed over, never replaced.
    test::write_text(outside / "same", bytes);
    fs::create_directories(space / "p3" / "uploads");
    fs::create_symlink(outside / "same", space / "p3" / "uploads" / name);
    auto p = upload_rel_path(space.path(), "p3", bytes, "f.bin");
    EXPECT_EQ(p, "uploads/f-" + hash::sha256_hex(bytes).substr(0, 12) + ".bin");
    EXPECT_TRUE(fs::is_symlink(space / "p3" / "uploads" / name));
    EXPECT_EQ(test::read_text(space / "p3" / p), bytes);
}

TEST(UploadRelPath, NamesAreNfc) {
    TempDir space("halvo-upload");
    // Conjoining jamo (letters, so kept) are stored as their composed syllable.
    auto p = upload_rel_path(space.path(), "", "x", "\xe1\x84\x80\xe1\x85\xa1.txt");
    EXPECT_EQ(p, "uploads/\xea\xb0\x80-" + hash::sha256_hex("x").substr(0, 6) + ".txt");
    EXPECT_TRUE(fs::exists(space / p));
}

}  // namespace
}  // namespace halvo::wiki
