// Installing from a server archive: the digest is checked before anything is written, and entries
// that would land outside the server folder (absolute, "..", outward links, hard links, devices)
// are refused.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "core/hash.hpp"
#include "db/server.hpp"
#include "support/test_support.hpp"

using namespace halvo;
namespace fs = std::filesystem;

namespace {

struct Entry {
    std::string name;
    mode_t type = AE_IFREG;
    std::string content;  // file content, or link target
    bool hardlink = false;
};

// Writes a .tar.gz holding exactly these entries; returns its SHA-256.
std::string write_archive(const fs::path& path, const std::vector<Entry>& entries) {
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    archive_write_open_filename(a, path.c_str());
    for (const auto& e : entries) {
        archive_entry* en = archive_entry_new();
        archive_entry_set_pathname(en, e.name.c_str());
        archive_entry_set_filetype(en, e.type);
        archive_entry_set_perm(en, e.type == AE_IFDIR ? 0755 : 0644);
        if (e.hardlink) {
            archive_entry_set_hardlink(en, e.content.c_str());
        } else if (e.type == AE_IFLNK) {
            archive_entry_set_symlink(en, e.content.c_str());
        } else if (e.type == AE_IFREG) {
            archive_entry_set_size(en, static_cast<la_int64_t>(e.content.size()));
        }
        archive_write_header(a, en);
        if (e.type == AE_IFREG && !e.hardlink)
            archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(en);
    }
    archive_write_close(a);
    archive_write_free(a);
    return hash::sha256_file_hex(path);
}

}  // namespace

TEST(DbArchive, GoodArchiveExtractsWithItsRelativeLinks) {
    test::TempDir dir;
    auto arc = dir / "server.tar.gz";
    auto digest = write_archive(arc, {{"./", AE_IFDIR, ""},
                                      {"./bin/", AE_IFDIR, ""},
                                      {"./bin/postgres", AE_IFREG, "#!/bin/sh\n"},
                                      {"./lib/", AE_IFDIR, ""},
                                      {"./lib/libx.so.1.2", AE_IFREG, "elf"},
                                      {"./lib/libx.so", AE_IFLNK, "libx.so.1.2"}});
    db::extract_server_archive(arc, digest, dir / "pg" / "18.4.0");
    EXPECT_EQ(test::read_text(dir / "pg" / "18.4.0" / "lib" / "libx.so"), "elf");
    EXPECT_TRUE(fs::is_symlink(dir / "pg" / "18.4.0" / "lib" / "libx.so"));
    EXPECT_EQ(test::read_text(dir / "pg" / "18.4.0" / "bin" / "postgres"), "#!/bin/sh\n");
}

TEST(DbArchive, UnsafeOrForeignArchivesAreRefused) {
    struct Case {
        std::string what;
        std::vector<Entry> entries;
        std::string error;
    };
    const Case cases[] = {
        {"dot-dot", {{"../evil", AE_IFREG, "x"}}, "leaves its folder"},
        {"inner dot-dot", {{"bin/../../evil", AE_IFREG, "x"}}, "leaves its folder"},
        {"absolute", {{"/tmp/halvo-evil", AE_IFREG, "x"}}, "has an absolute path"},
        {"absolute link", {{"lib/passwd", AE_IFLNK, "/etc/passwd"}}, "points outside its folder"},
        {"outward link", {{"lib/up", AE_IFLNK, "../../outside"}}, "points outside its folder"},
        {"hard link", {{"a", AE_IFREG, "x"}, {"b", AE_IFREG, "a", true}}, "is a hard link"},
        {"fifo", {{"pipe", AE_IFIFO, ""}}, "neither a file, a folder nor a link"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        auto arc = dir / "server.tar.gz";
        auto digest = write_archive(arc, c.entries);
        try {
            db::extract_server_archive(arc, digest, dir / "pg" / "18.4.0");
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Error& e) {
            EXPECT_NE(e.display().find(c.error), std::string::npos)
                << c.what << ": " << e.display();
        }
        EXPECT_FALSE(fs::exists(dir / "pg" / "18.4.0")) << c.what;
        EXPECT_FALSE(fs::exists("/tmp/halvo-evil"));
        // Nothing but the archive and the (empty) install folder is left behind.
        std::size_t n = 0;
        for ([[maybe_unused]] auto& e : fs::directory_iterator(dir / "pg")) ++n;
        EXPECT_EQ(n, 0u) << c.what;
    }
}

TEST(DbArchive, DigestIsCheckedBeforeAnythingIsWritten) {
    test::TempDir dir;
    auto arc = dir / "server.tar.gz";
    write_archive(arc, {{"bin/postgres", AE_IFREG, "x"}});
    try {
        db::extract_server_archive(arc, std::string(64, '0'), dir / "pg" / "18.4.0");
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(e.display().find("is corrupt: its SHA-256 is "), std::string::npos)
            << e.display();
    }
    EXPECT_FALSE(fs::exists(dir / "pg"));
    try {
        db::extract_server_archive(dir / "absent.tar.gz", std::string(64, '0'),
                                   dir / "pg" / "18.4.0");
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(e.display().find("absent.tar.gz is missing"), std::string::npos) << e.display();
    }
}
