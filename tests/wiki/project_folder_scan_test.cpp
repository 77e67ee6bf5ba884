// Scanning a Space folder for a project's anchored folder, and telling whether a folder holds
// content: links, hidden entries, empty folders, several claimants.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/log_capture.hpp"
#include "support/test_support.hpp"
#include "wiki/project_anchor.hpp"
#include "wiki/project_folder.hpp"

namespace halvo::wiki {
namespace {
namespace fs = std::filesystem;
using test::LogCapture;
using test::TempDir;

void anchored(const fs::path& folder, const std::string& uid) {
    fs::create_directories(folder);
    write_project_anchor(folder, uid, "P");
}

TEST(FolderHasContent, Cases) {
    TempDir dir("halvo-content");
    auto make = [&](const std::string& name) {
        auto f = dir / name;
        fs::create_directories(f);
        return f;
    };
    auto empty = make("empty");
    auto hidden = make("hidden");
    test::write_text(hidden / ".folder.yaml", "x");
    fs::create_directories(hidden / ".halvo" / "deep");
    auto empty_sub = make("empty-sub");
    fs::create_directories(empty_sub / "a");
    auto sub_with_hidden = make("sub-hidden");
    fs::create_directories(sub_with_hidden / "a");
    test::write_text(sub_with_hidden / "a" / ".keep", "");
    auto file = make("file");
    test::write_text(file / "doc.md", "");
    auto link = make("link");
    fs::create_symlink(dir / "nowhere", link / "dangling");
    auto dir_link = make("dir-link");
    fs::create_directory_symlink(empty, dir_link / "to-empty");

    EXPECT_FALSE(folder_has_content(dir / "missing"));
    EXPECT_FALSE(folder_has_content(empty));
    EXPECT_FALSE(folder_has_content(hidden));
    EXPECT_FALSE(folder_has_content(empty_sub));
    EXPECT_TRUE(folder_has_content(sub_with_hidden));  // a sub-folder's hidden entry counts
    EXPECT_TRUE(folder_has_content(file));
    EXPECT_TRUE(folder_has_content(link));      // a link counts, even a dangling one
    EXPECT_TRUE(folder_has_content(dir_link));  // and one that leads to an empty folder
}

TEST(FindAnchoredProjectFolder, OnlyRealVisibleDirectoriesMatch) {
    TempDir dir("halvo-scan");
    LogCapture logs;
    EXPECT_FALSE(find_anchored_project_folder(dir / "missing", "u"));
    anchored(dir / ".archive", "u");
    anchored(dir / "outside", "u");
    fs::create_directories(dir / "space");
    fs::create_directory_symlink(dir / "outside", dir / "space" / "linked");
    fs::rename(dir / ".archive", dir / "space" / ".archive");
    anchored(dir / "space" / "other", "v");
    anchored(dir / "space" / "spaced", " u");
    test::write_text(dir / "space" / "file", "");
    EXPECT_FALSE(find_anchored_project_folder(dir / "space", "u"));
    anchored(dir / "space" / "mine", "u");
    EXPECT_EQ(find_anchored_project_folder(dir / "space", "u"), "mine");
    EXPECT_EQ(find_anchored_project_folder(dir / "space", "v"), "other");
    EXPECT_EQ(logs.joined(), "");
}

TEST(FindAnchoredProjectFolder, SeveralClaimants) {
    TempDir dir("halvo-scan");
    // Byte order among folders with content: upper case first.
    anchored(dir / "alpha", "u");
    anchored(dir / "Beta", "u");
    test::write_text(dir / "alpha" / "a.md", "");
    test::write_text(dir / "Beta" / "b.md", "");
    {
        LogCapture logs;
        EXPECT_EQ(find_anchored_project_folder(dir.path(), "u"), "Beta");
        EXPECT_NE(
            logs.joined().find("halvo_lib::wiki project u is claimed by 2 folders in " +
                               dir.path().string() + " ([\"Beta\", \"alpha\"]) — serving \"Beta\""),
            std::string::npos)
            << logs.joined();
    }
    // A folder without content goes after those with content.
    fs::remove(dir / "Beta" / "b.md");
    LogCapture logs;
    EXPECT_EQ(find_anchored_project_folder(dir.path(), "u"), "alpha");
    EXPECT_NE(logs.joined().find("([\"alpha\", \"Beta\"]) — serving \"alpha\""), std::string::npos)
        << logs.joined();
}

}  // namespace
}  // namespace halvo::wiki
