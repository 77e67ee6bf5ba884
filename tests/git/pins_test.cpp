// Space repositories: created where missing, pinned once, and brought up past a stale config lock.
#include "git/pins.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/error.hpp"
#include "support/test_support.hpp"

using namespace halvo;
using namespace halvo::git;

namespace {

ino_t inode(const std::filesystem::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return 0;
    return st.st_ino;
}

void expect_pinned(const std::filesystem::path& folder) {
    auto config = test::read_text(folder / ".git" / "config");
    EXPECT_NE(config.find("longpaths = true"), std::string::npos) << config;
    EXPECT_NE(config.find("symlinks = false"), std::string::npos) << config;
}

TEST(RepoPins, MissingFolderGetsARepositoryOnMain) {
    test::TempDir dir("halvo-pins");
    auto folder = dir / "a" / "b" / "space";
    set_repo_config_pins(folder);
    EXPECT_EQ(test::read_text(folder / ".git" / "HEAD"), "ref: refs/heads/main\n");
    expect_pinned(folder);

    // Already pinned: the configuration is not written again.
    auto before = inode(folder / ".git" / "config");
    auto text = test::read_text(folder / ".git" / "config");
    set_repo_config_pins(folder);
    EXPECT_EQ(inode(folder / ".git" / "config"), before);
    EXPECT_EQ(test::read_text(folder / ".git" / "config"), text);
}

TEST(RepoPins, StaleConfigLockIsClearedAndInitialisationRetried) {
    test::TempDir dir("halvo-pins");
    auto folder = dir / "space";
    std::filesystem::create_directories(folder / ".git");
    test::write_text(folder / ".git" / "config.lock", "");
    set_repo_config_pins(folder);
    EXPECT_FALSE(std::filesystem::exists(folder / ".git" / "config.lock"));
    expect_pinned(folder);
}

TEST(RepoPins, ConfigLockHeldOpenByALiveProcessStays) {
    test::TempDir dir("halvo-pins");
    auto folder = dir / "space";
    std::filesystem::create_directories(folder / ".git");
    auto lock = folder / ".git" / "config.lock";
    test::write_text(lock, "");
    int fd = ::open(lock.c_str(), O_RDONLY);  // this process is the live holder
    ASSERT_GE(fd, 0);
    EXPECT_THROW(set_repo_config_pins(folder), Error);
    EXPECT_TRUE(std::filesystem::exists(lock));
    ::close(fd);
}

TEST(RepoPins, FirstInitialisationErrorWithoutALock) {
    test::TempDir dir("halvo-pins");
    test::write_text(dir / "file", "not a folder");
    try {
        set_repo_config_pins(dir / "file" / "space");
        FAIL() << "a folder below a file cannot hold a repository";
    } catch (const Error& e) {
        EXPECT_FALSE(e.display().empty());
    }
}

TEST(RepoPins, FolderLockKeys) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    for (const auto& c : std::vector<Case>{
             {"/w/space", "/w//space/", true},
             {"/w/./space", "/w/space", true},
             {"C:\\w\\space", "C:/w/space", true},
             {"/w/Space", "/w/space", false},
             {"\\\\?\\C:\\w", "C:\\w", false},
         })
        EXPECT_EQ(folder_lock_key(c.a) == folder_lock_key(c.b), c.same) << c.a << " " << c.b;
}

}  // namespace
