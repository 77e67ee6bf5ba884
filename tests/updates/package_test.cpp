// The package on disk: downloads that follow redirects, stop at the size cap or a stall; the
// extraction that accepts only plain files and folders inside its root.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/error.hpp"
#include "core/hash.hpp"
#include "fakes/cloud/fake_cloud.hpp"
#include "release_kit.hpp"
#include "support/test_support.hpp"
#include "updates/package.hpp"

using namespace halvo;
using namespace halvo::updates;
using halvo::updates::testing::Entry;
using halvo::updates::testing::make_tar_gz;
namespace fs = std::filesystem;

TEST(PackageDownload, FollowsRedirectsHashesAndStopsAtCapsAndStalls) {
    test::TempDir dir("halvo-download");
    fakes::FakeCloud feed;
    const std::string bytes(200'000, 'x');
    auto body = fakes::Answer::text(200, bytes);
    body.content_type = "application/gzip";
    feed.on("GET", "/files/pkg.tar.gz", body);
    feed.on("GET", "/latest/pkg.tar.gz",
            fakes::Answer::empty(302).header("Location", "/files/pkg.tar.gz"));
    feed.on("GET", "/loop", fakes::Answer::empty(302).header("Location", "/loop"));
    feed.on("GET", "/missing", fakes::Answer::text(404, "no"));
    feed.on("GET", "/slow",
            fakes::Answer::stream(200, {"a", "b"}, std::chrono::milliseconds(3000),
                                  "application/gzip"));
    http::Client client;

    auto got = download_to_file(client, feed.base_url() + "/latest/pkg.tar.gz", dir / "ok", {});
    EXPECT_EQ(got.size, bytes.size());
    EXPECT_EQ(got.sha256, hash::sha256_hex(bytes));
    EXPECT_EQ(test::read_text(dir / "ok"), bytes);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "ok").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    struct Case {
        std::string path;
        DownloadLimits limits;
        std::string text;
    };
    for (const auto& c : std::vector<Case>{
             {"/files/pkg.tar.gz", {.max_bytes = 1000}, "the package is larger than 1000 bytes"},
             {"/loop", {}, "the package download was redirected too many times"},
             {"/missing", {}, "the package download failed: HTTP 404 Not Found"},
             {"/slow",
              {.stall_limit = std::chrono::milliseconds(300)},
              "the package download stalled: no data for 300 ms"},
         }) {
        try {
            download_to_file(client, feed.base_url() + c.path, dir / "failed", c.limits);
            ADD_FAILURE() << c.path;
        } catch (const Error& e) {
            EXPECT_EQ(e.display(), c.text) << c.path;
        }
        EXPECT_FALSE(fs::exists(dir / "failed")) << c.path;
    }
    // An existing file is never replaced.
    EXPECT_THROW(download_to_file(client, feed.base_url() + "/files/pkg.tar.gz", dir / "ok", {}),
                 Error);
    EXPECT_EQ(test::read_text(dir / "ok"), bytes);
}

TEST(PackageExtract, KeepsPlainFilesAndFoldersAndRefusesTheRest) {
    test::TempDir dir("halvo-extract");
    auto archive = dir / "pkg.tar.gz";
    test::write_text(archive, make_tar_gz({
                                  {Entry::Kind::dir, "./", "", 0755},
                                  {Entry::Kind::file, "./halvo", "#!/bin/sh\n", 04755},
                                  {Entry::Kind::dir, "share", "", 0777},
                                  {Entry::Kind::file, "share/notes.txt", "hello", 0666},
                              }));
    fs::create_directory(dir / "out");
    extract_package(archive, dir / "out", {});
    EXPECT_EQ(test::read_text(dir / "out" / "halvo"), "#!/bin/sh\n");
    EXPECT_EQ(test::read_text(dir / "out" / "share" / "notes.txt"), "hello");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "out" / "halvo").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);  // no set-user-id bit
    ASSERT_EQ(::stat((dir / "out" / "share" / "notes.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    struct Case {
        std::vector<Entry> entries;
        ExtractLimits limits;
        std::string text;
    };
    for (const auto& c : std::vector<Case>{
             {{{Entry::Kind::file, "../escape", "x"}},
              {},
              "the package entry ../escape leaves its folder"},
             {{{Entry::Kind::file, "/etc/escape", "x"}},
              {},
              "the package entry /etc/escape has an absolute path"},
             {{{Entry::Kind::symlink, "lib", "/etc"}}, {}, "the package entry lib is a link"},
             {{{Entry::Kind::file, "a", "x"}, {Entry::Kind::hardlink, "b", "a"}},
              {},
              "the package entry b is a hard link"},
             {{{Entry::Kind::fifo, "pipe", ""}},
              {},
              "the package entry pipe is neither a file nor a folder"},
             {{{Entry::Kind::file, "a", "x"}, {Entry::Kind::file, "b", "y"}},
              {.max_entries = 1},
              "the package holds too many entries"},
             {{{Entry::Kind::file, "a", std::string(2000, 'z')}},
              {.max_expanded_bytes = 1000},
              "the package expands beyond 1000 bytes"},
         }) {
        test::write_text(archive, make_tar_gz(c.entries));
        auto out = dir / "refused";
        fs::remove_all(out);
        fs::create_directory(out);
        try {
            extract_package(archive, out, c.limits);
            ADD_FAILURE() << c.text;
        } catch (const Error& e) {
            EXPECT_EQ(e.display(), c.text);
        }
        EXPECT_FALSE(fs::exists(dir / "escape"));
    }
}

TEST(PackageSwap, ExchangesTheStagedTreeWithTheInstalledOne) {
    test::TempDir dir("halvo-swap");
    fs::create_directories(dir / "app");
    fs::create_directories(dir / "staged");
    test::write_text(dir / "app" / "old", "1");
    test::write_text(dir / "staged" / "new", "2");
    swap_into_place(dir / "staged", dir / "app");
    EXPECT_EQ(test::read_text(dir / "app" / "new"), "2");
    EXPECT_FALSE(fs::exists(dir / "app" / "old"));
    EXPECT_EQ(test::read_text(dir / "staged" / "old"), "1");
    EXPECT_THROW(swap_into_place(dir / "nothing", dir / "app"), Error);
    EXPECT_EQ(test::read_text(dir / "app" / "new"), "2");
}
