// A process killed (SIGKILL) inside the batch apply, after the index was written and before the
// commit: the repository stays sound and the next indexing commits the change with its rows.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "db/pool.hpp"
#include "pipeline_fixture.hpp"

extern char** environ;

namespace halvo::watcher {
namespace {

namespace fs = std::filesystem;
using Kind = IndexOutcome::Kind;

// The child's side: runs only when the parent test started this binary with the crash settings.
TEST(CrashChild, ApplyUntilKilled) {
    const char* url = std::getenv("HALVO_CRASH_DB_URL");
    if (!url) GTEST_SKIP() << "runs as the child of Crash.KilledBetweenHashingAndCommitHeals";
    int fd = std::atoi(std::getenv("HALVO_CRASH_FD"));
    auto pool = db::open_interactive_pool(url);
    spaces::Workspace ws;
    ws.id = *Uuid::parse(std::getenv("HALVO_CRASH_WORKSPACE"));
    ws.root_path = std::getenv("HALVO_CRASH_ROOT");
    Author author;
    author.name = "Ada";
    author.email = "ada@example.com";
    set_before_commit_hook([fd] {
        char c = 'x';
        (void)::write(fd, &c, 1);
        for (;;) ::pause();  // the parent kills us here
    });
    IndexContext ctx{pool, nullptr, nullptr};
    index_changed_paths(ctx, ws, {"wiki/a.md", "wiki/b.md"}, author, false);
    FAIL() << "the hook never returns";
}

class Crash : public test::PipelineFixture {};

TEST_F(Crash, KilledBetweenHashingAndCommitHeals) {
    auto space = add_space("wiki");
    write("wiki/keep.md", "---\nid: K\n---\n");
    index({"wiki/keep.md"});
    write("wiki/a.md", "---\nid: A\n---\nalpha\n");
    write("wiki/b.md", "---\nid: B\n---\nbeta\n");

    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    std::string filter = "--gtest_filter=CrashChild.ApplyUntilKilled";
    std::vector<std::string> env_text = {
        "HALVO_CRASH_DB_URL=" + server().url(name_),
        "HALVO_CRASH_FD=" + std::to_string(p[1]),
        "HALVO_CRASH_WORKSPACE=" + workspace.id.hyphenated(),
        "HALVO_CRASH_ROOT=" + root().string(),
    };
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    ::close(p[1]);
    char c = 0;
    ASSERT_EQ(::read(p[0], &c, 1), 1) << "the child never reached the commit";
    ::close(p[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    // The index on disk holds the staged change, the head does not, and no row was written.
    EXPECT_EQ(log("wiki").size(), 1u);
    EXPECT_FALSE(rows(space.id).count("a.md"));
    EXPECT_FALSE(fs::exists(root() / "wiki/.git/index.lock"));
    git("wiki", "fsck --strict");

    // The next start indexes the paths again (the start-up sweep compares with the head).
    auto out = index({"wiki/keep.md", "wiki/a.md", "wiki/b.md"}, true);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].kind, Kind::Unchanged);
    EXPECT_EQ(out[1].kind, Kind::Committed);
    EXPECT_EQ(out[2].kind, Kind::Committed);
    EXPECT_EQ(log("wiki").front(), "halvo: update 2 files");
    EXPECT_EQ(git("wiki", "show HEAD:a.md"), "---\nid: A\n---\nalpha\n");
    EXPECT_EQ(git("wiki", "status --porcelain"), "");
    git("wiki", "fsck --strict");
    auto r = rows(space.id);
    EXPECT_EQ(std::get<1>(r["a.md"]), head("wiki"));
    EXPECT_EQ(std::get<1>(r["b.md"]), head("wiki"));
}

}  // namespace
}  // namespace halvo::watcher
