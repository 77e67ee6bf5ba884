// A save killed mid-way (SIGKILL of a child process that keeps saving a large page): the page on
// disk is always the old or the new text whole, never a mix or a truncated file.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/test_support.hpp"
#include "wiki/doc_write.hpp"

extern char** environ;

namespace halvo::wiki {
namespace {

namespace fs = std::filesystem;

std::string version(char c) {
    return "---\ntitle: Big\n---\n\n" + std::string(4 << 20, c) + "\n";
}

// The child's side: saves the two versions in turn until it is killed, telling the parent after
// each landed save.
TEST(DocCrashChild, SaveUntilKilled) {
    const char* folder = std::getenv("HALVO_DOC_CRASH_SPACE");
    if (!folder) GTEST_SKIP() << "runs as the child of DocCrash.KilledMidSaveLeavesOneWholeVersion";
    int fd = std::atoi(std::getenv("HALVO_DOC_CRASH_FD"));
    SpaceContext ctx;
    ctx.folder = folder;
    for (int i = 0;; ++i) {
        const std::string before = version(i % 2 ? 'b' : 'a');
        replace_space_text(ctx, "notes/big.md", version(i % 2 ? 'a' : 'b'), before);
        char c = 'x';
        (void)::write(fd, &c, 1);
    }
}

TEST(DocCrash, KilledMidSaveLeavesOneWholeVersion) {
    test::TempDir dir("halvo-doc-crash");
    const fs::path space = dir.path() / "wiki";
    fs::create_directories(space / "notes");
    test::write_text(space / "notes/big.md", version('a'));
    for (int round = 0; round < 3; ++round) {
        int p[2];
        ASSERT_EQ(::pipe(p), 0);
        std::string filter = "--gtest_filter=DocCrashChild.SaveUntilKilled";
        std::vector<std::string> env_text = {"HALVO_DOC_CRASH_SPACE=" + space.string(),
                                             "HALVO_DOC_CRASH_FD=" + std::to_string(p[1])};
        for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string self = fs::read_symlink("/proc/self/exe").string();
        char* argv[] = {self.data(), filter.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
        ::close(p[1]);
        // Let a few saves land (more each round), then kill the child while it is writing.
        char c = 0;
        for (int saves = 0; saves < 2 + round * 3; ++saves)
            ASSERT_EQ(::read(p[0], &c, 1), 1) << "the child stopped saving";
        ::kill(pid, SIGKILL);
        ::close(p[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        const std::string now = test::read_text(space / "notes/big.md");
        EXPECT_TRUE(now == version('a') || now == version('b')) << "size " << now.size();
        // A killed save can leave its temporary file; the next save of the page goes on.
        SpaceContext ctx;
        ctx.folder = space;
        const std::string next = now == version('a') ? version('b') : version('a');
        replace_space_text(ctx, "notes/big.md", next, now);
        EXPECT_EQ(test::read_text(space / "notes/big.md"), next);
        test::write_text(space / "notes/big.md", version('a'));
    }
}

}  // namespace
}  // namespace halvo::wiki
