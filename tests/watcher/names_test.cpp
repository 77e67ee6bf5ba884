// Names the shared Space can hold, name fitting, free names and the holdable rename.
#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "watcher/names.hpp"

namespace halvo::watcher {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(Names, HoldableNames) {
    EXPECT_TRUE(path_fits_shared_space("notes/plan.md"));
    for (auto p : {"a:b.md", "con.md", "x/aux", "trailing./a.md", "a ", "q?.md"})
        EXPECT_FALSE(path_fits_shared_space(p)) << p;
    EXPECT_FALSE(path_fits_shared_space(std::string(241, 'a')));
    EXPECT_EQ(holdable_rel_path("a:b.md"), "a-b.md");
    EXPECT_EQ(holdable_rel_path("con.md"), "con-1.md");
    EXPECT_EQ(holdable_rel_path("dir./x?.md"), "dir/x-.md");
    EXPECT_EQ(holdable_rel_path("ok/lpt1"), "ok/lpt1-1");
    EXPECT_EQ(holdable_rel_path(""), "");
}

TEST(Names, FittingAndFreeNames) {
    EXPECT_EQ(fit_name_to_path("", "plan.md", ""), "plan.md");
    EXPECT_EQ(fit_name_to_path("", "plan.md", "-2"), "plan-2.md");
    auto long_name = fit_name_to_path("d", std::string(300, 'x') + ".md", "");
    EXPECT_EQ(long_name.size(), 240u - 2u);
    EXPECT_TRUE(long_name.ends_with(".md"));

    TempDir dir;
    test::write_text(dir.path() / "a.md", "");
    test::write_text(dir.path() / "a-2.md", "");
    EXPECT_EQ(next_free_path(dir.path(), "", "a.md"), "a-3.md");
    EXPECT_EQ(free_file_path(dir.path() / "a.md"), dir.path() / "a-3.md");
    test::write_text(dir.path() / ".env", "");
    EXPECT_EQ(free_file_path(dir.path() / ".env"), dir.path() / ".env-2");
    test::write_text(dir.path() / "archive.tar.gz", "");
    EXPECT_EQ(free_file_path(dir.path() / "archive.tar.gz"), dir.path() / "archive.tar-2.gz");
    fs::create_directories(dir.path() / "Design");
    EXPECT_EQ(free_child_path(dir.path(), "Design"), dir.path() / "Design-2");
}

TEST(Names, HoldableRenameNeverReplaces) {
    TempDir dir;
    test::write_text(dir.path() / "a:b.md", "new");
    test::write_text(dir.path() / "a-b.md", "existing");
    EXPECT_EQ(rename_to_holdable_name(dir.path(), "a:b.md"), "a-b-2.md");
    EXPECT_EQ(test::read_text(dir.path() / "a-b.md"), "existing");
    EXPECT_EQ(test::read_text(dir.path() / "a-b-2.md"), "new");
    EXPECT_EQ(rename_to_holdable_name(dir.path(), "fine.md"), "fine.md");
}

}  // namespace
}  // namespace halvo::watcher
