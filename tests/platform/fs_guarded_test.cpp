// The guarded write below a root: the expected bytes compared under the path's lock, create-only
// landings, modes kept, links on the way refused, and the reader that follows no link.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/error.hpp"
#include "platform/fs_guarded.hpp"
#include "support/test_support.hpp"

namespace halvo::platform {
namespace {
namespace fs = std::filesystem;
using R = GuardedWriteResult;

TEST(FsGuarded, ExpectCreateOnlyModesAndLinks) {
    test::TempDir dir("halvo-fs-guarded");
    test::TempDir outside("halvo-fs-guarded-out");
    const fs::path root = dir.path();
    EXPECT_EQ(write_file_beneath(root, "a/b/page.md", "one"), R::Written);
    ::chmod((root / "a/b/page.md").c_str(), 0600);

    GuardedWrite expect;
    expect.expect = "stale";
    EXPECT_EQ(write_file_beneath(root, "a/b/page.md", "two", expect), R::Changed);
    EXPECT_EQ(test::read_text(root / "a/b/page.md"), "one");
    expect.expect = "one";
    EXPECT_EQ(write_file_beneath(root, "a/b/page.md", "two", expect), R::Written);
    EXPECT_EQ(fs::status(root / "a/b/page.md").permissions() & fs::perms::all, fs::perms(0600));
    expect.expect = "anything";
    EXPECT_EQ(write_file_beneath(root, "a/b/missing.md", "x", expect), R::Changed);
    EXPECT_FALSE(fs::exists(root / "a/b/missing.md"));

    GuardedWrite create;
    create.create_only = true;
    EXPECT_EQ(write_file_beneath(root, "a/b/page.md", "three", create), R::Exists);
    EXPECT_EQ(write_file_beneath(root, "a/b/new.md", "three", create), R::Written);
    EXPECT_EQ(read_file_beneath(root, "a/b/new.md"), "three");
    for (const auto& e : fs::directory_iterator(root / "a/b"))
        EXPECT_TRUE(e.path().filename() == "page.md" || e.path().filename() == "new.md");

    // A link on the way, or as the target, is never followed out of the root.
    fs::create_directory_symlink(outside.path(), root / "out");
    EXPECT_THROW(write_file_beneath(root, "out/x.md", "x"), Error);
    EXPECT_FALSE(fs::exists(outside.path() / "x.md"));
    test::write_text(outside.path() / "t.md", "theirs");
    fs::create_symlink(outside.path() / "t.md", root / "link.md");
    EXPECT_FALSE(read_file_beneath(root, "link.md"));
    expect.expect = "theirs";
    EXPECT_EQ(write_file_beneath(root, "link.md", "mine", expect), R::Changed);
    EXPECT_EQ(test::read_text(outside.path() / "t.md"), "theirs");
}

}  // namespace
}  // namespace halvo::platform
