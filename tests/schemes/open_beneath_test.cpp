// Opening below a root folder without following links: links (in or out), "..", absolute paths.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/fs.hpp"
#include "support/test_support.hpp"

using namespace halvo;

namespace {

TEST(OpenBeneath, RefusesLinksAndEscapes) {
    test::TempDir dir("halvo-beneath");
    namespace fs = std::filesystem;
    fs::create_directories(dir / "root/sub");
    test::write_text(dir / "root/sub/a.txt", "A");
    test::write_text(dir / "outside.txt", "O");
    fs::create_symlink(dir / "outside.txt", dir / "root/out");
    fs::create_symlink("sub/a.txt", dir / "root/in");
    fs::create_symlink("sub", dir / "root/sublink");
    platform::UniqueFd root(::open((dir / "root").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(root);

    auto ok = platform::open_beneath(root.get(), "sub/a.txt", O_RDONLY);
    ASSERT_TRUE(ok);
    char c = 0;
    EXPECT_EQ(::read(ok.get(), &c, 1), 1);
    EXPECT_EQ(c, 'A');

    struct Case {
        std::string rel;
        int err;
    };
    const std::vector<Case> cases = {
        {"out", ELOOP},
        {"in", ELOOP},
        {"sublink/a.txt", ELOOP},
        {"../outside.txt", EINVAL},
        {"sub/../sub/a.txt", EINVAL},
        {"/etc/passwd", EINVAL},
        {"", EINVAL},
        {"missing", ENOENT},
    };
    for (const auto& cs : cases) {
        errno = 0;
        auto fd = platform::open_beneath(root.get(), cs.rel, O_RDONLY);
        EXPECT_FALSE(fd) << cs.rel;
        EXPECT_EQ(errno, cs.err) << cs.rel;
    }
}

}  // namespace
