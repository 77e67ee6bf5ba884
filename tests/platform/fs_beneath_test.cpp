// Folder creation and atomic writes relative to an open folder: links on the way are refused,
// exclusive writes never replace, and no temporary file is left behind.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/error.hpp"
#include "platform/fs.hpp"
#include "support/test_support.hpp"

namespace halvo::platform {
namespace {
namespace fs = std::filesystem;

TEST(FsBeneath, MakeDirsAndWriteAt) {
    test::TempDir dir("halvo-fs-at");
    test::TempDir outside("halvo-fs-out");
    UniqueFd root(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(root);
    auto made = make_dirs_beneath(root.get(), "a/b");
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b"));
    EXPECT_TRUE(write_file_atomic_at(made.get(), "f", "one"));
    EXPECT_EQ(test::read_text(dir / "a" / "b" / "f"), "one");
    EXPECT_TRUE(write_file_atomic_at(made.get(), "f", "two"));
    EXPECT_EQ(test::read_text(dir / "a" / "b" / "f"), "two");
    WriteOptions exclusive;
    exclusive.exclusive = true;
    EXPECT_FALSE(write_file_atomic_at(made.get(), "f", "three", exclusive));
    EXPECT_EQ(test::read_text(dir / "a" / "b" / "f"), "two");
    std::size_t n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir / "a" / "b")) ++n;
    EXPECT_EQ(n, 1u);

    // A link where a folder belongs, "..", and a link under the written name.
    fs::create_directory_symlink(outside.path(), dir / "link");
    EXPECT_THROW(make_dirs_beneath(root.get(), "link/x"), Error);
    EXPECT_THROW(make_dirs_beneath(root.get(), "a/../../x"), Error);
    EXPECT_TRUE(fs::is_empty(outside.path()));
    fs::create_symlink(outside / "target", dir / "a" / "b" / "l");
    EXPECT_FALSE(write_file_atomic_at(made.get(), "l", "x", exclusive));
    EXPECT_FALSE(fs::exists(outside / "target"));
}

}  // namespace
}  // namespace halvo::platform
