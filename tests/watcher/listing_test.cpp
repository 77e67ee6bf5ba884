// The reconcile's walk of a Space folder: the same files as the index's own listing (ignored names,
// links and Python environments left out), with each file's size and time as lstat reads them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "support/test_support.hpp"
#include "vault/path_helpers.hpp"
#include "watcher/unchanged_files.hpp"

namespace halvo::watcher {
namespace {

namespace fs = std::filesystem;

TEST(Listing, TheWalkListsWhatTheIndexListsWithSizesAndTimes) {
    test::TempDir dir;
    const fs::path root = dir.path() / "space";
    for (const char* rel : {"a.md", "notes/b.md", "notes/deep/c.txt", "notes/deep/er/d.md",
                            "node_modules/x.js", "notes/.DS_Store", "notes/draft.md.swp",
                            "env/pyvenv.cfg", "env/lib/site.py", "kept/conda-meta/history"})
        test::write_text(root / rel, std::string("bytes of ") + rel);
    for (int i = 0; i < 40; ++i)
        test::write_text(root / "many" / std::to_string(i % 7) / (std::to_string(i) + ".md"), "x");
    fs::create_directories(dir.path() / "outside");
    test::write_text(dir.path() / "outside/e.md", "e");
    fs::create_directory_symlink(dir.path() / "outside", root / "linked");
    fs::create_symlink(root / "a.md", root / "alias.md");

    auto listed = list_space_files_with_stat(root);
    std::vector<std::string> ours;
    for (const auto& f : listed) {
        ours.push_back(f.rel);
        struct stat st {};
        ASSERT_EQ(::lstat((root / f.rel).c_str(), &st), 0) << f.rel;
        EXPECT_EQ(f.size, static_cast<std::uint64_t>(st.st_size)) << f.rel;
        EXPECT_EQ(f.mtime_us, st.st_mtim.tv_sec * 1'000'000LL + st.st_mtim.tv_nsec / 1000) << f.rel;
    }
    auto theirs = vault::list_space_files(root);
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    EXPECT_EQ(ours, theirs);
    // a.md, b.md, c.txt, d.md and the 40 of "many"; "env" and "kept" are Python environments.
    EXPECT_EQ(ours.size(), 44u);
    EXPECT_TRUE(list_space_files_with_stat(dir.path() / "missing").empty());
}

}  // namespace
}  // namespace halvo::watcher
