// Guarded landing: folders made on the way, links refused before anything is created, paths that
// leave the Space refused, the temporary-name form, and the refusal text in Portuguese.
#include <gtest/gtest.h>
#include <unistd.h>

#include "copy/language.hpp"
#include "support/test_support.hpp"
#include "watcher/space_write.hpp"

namespace halvo::watcher {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(SpaceWrite, CreatesFoldersAndReplacesWhole) {
    TempDir dir;
    auto space = dir.path() / "wiki";
    fs::create_directories(space);
    write_space_file(space, space / "notes/new/page.md", "one");
    EXPECT_EQ(test::read_text(space / "notes/new/page.md"), "one");
    fs::permissions(space / "notes/new/page.md", fs::perms(0600));
    write_space_file(space, space / "notes/new/page.md", "two");
    EXPECT_EQ(test::read_text(space / "notes/new/page.md"), "two");
    EXPECT_EQ(fs::status(space / "notes/new/page.md").permissions() & fs::perms::all,
              fs::perms(0600));
    for (const auto& e : fs::directory_iterator(space / "notes/new"))
        EXPECT_EQ(e.path().filename(), "page.md");  // no temporary file left behind
}

TEST(SpaceWrite, LinksAndOutsidePathsAreRefused) {
    TempDir dir;
    auto space = dir.path() / "wiki";
    auto elsewhere = dir.path() / "elsewhere";
    fs::create_directories(space);
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, space / "notes");
    test::write_text(elsewhere / "target.md", "theirs");
    fs::create_symlink(elsewhere / "target.md", space / "link.md");

    try {
        write_space_file(space, space / "notes/a/page.md", "x");
        FAIL();
    } catch (const SpacePathError& e) {
        EXPECT_EQ(e.kind(), SpacePathError::Kind::Link);
        EXPECT_EQ(e.rel(), "notes");
    }
    EXPECT_FALSE(fs::exists(elsewhere / "a"));
    try {
        write_space_file(space, space / "link.md", "x");
        FAIL();
    } catch (const SpacePathError& e) {
        EXPECT_EQ(e.rel(), "link.md");
    }
    EXPECT_TRUE(fs::is_symlink(space / "link.md"));
    EXPECT_EQ(test::read_text(elsewhere / "target.md"), "theirs");
    for (auto target : {space / ".." / "x.md", dir.path() / "x.md", space}) {
        try {
            write_space_file(space, target, "x");
            FAIL() << target;
        } catch (const SpacePathError& e) {
            EXPECT_EQ(e.kind(), SpacePathError::Kind::OutsideRoot);
            EXPECT_EQ(e.display(), target.string() + " is outside the Space folder");
        }
    }
    EXPECT_FALSE(fs::exists(dir.path() / "x.md"));
}

TEST(SpaceWrite, TemporaryNamesAndLanguage) {
    auto n = next_temp_counter();
    EXPECT_EQ(temp_write_name(n),
              ".kaddis-write-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp");
    EXPECT_EQ(next_temp_counter(), n + 1);

    TempDir dir;
    test::ScopedEnv env{{"XDG_DATA_HOME", (dir.path() / "xdg").string()}};
    copy::reset_ui_language_cache();
    copy::remember_ui_locale("pt-BR");
    EXPECT_EQ(SpacePathError::link("docs").display(),
              "docs é um atalho neste computador, não um arquivo ou pasta. Remova o atalho e "
              "tente de novo.");
    copy::remember_ui_locale("en");
    EXPECT_EQ(SpacePathError::link("docs").display(),
              "docs is a shortcut on this computer, not a file or folder. Remove the shortcut and "
              "try again.");
    copy::reset_ui_language_cache();
}

}  // namespace
}  // namespace halvo::watcher
