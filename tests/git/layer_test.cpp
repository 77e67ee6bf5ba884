// The git layer against real repositories: exact opening, init on main, error capture, staging and
// commits that the git command line accepts, and the per-Space repository lock.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "git/error.hpp"
#include "git/repo_lock.hpp"
#include "git/repository.hpp"
#include "git/staging.hpp"
#include "support/test_support.hpp"

using namespace halvo;
using namespace halvo::git;

namespace {

// Runs a shell command; its exit status and standard output.
std::pair<int, std::string> sh(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return {-1, out};
    std::array<char, 4096> buf{};
    while (auto n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    int status = ::pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::string git_cli(const std::filesystem::path& repo, const std::string& args) {
    auto [rc, out] = sh("git -C '" + repo.string() + "' " + args);
    EXPECT_EQ(rc, 0) << args << ": " << out;
    return out;
}

TEST(GitLayer, OpenNeverSearchesParentFolders) {
    test::TempDir dir("halvo-git");
    init_on_main(dir.path());
    std::filesystem::create_directories(dir / "inner");
    EXPECT_FALSE(try_open_exact(dir / "inner"));
    try {
        open_exact(dir / "inner");
        FAIL() << "a folder inside a repository is not its working folder";
    } catch (const Error& e) {
        EXPECT_EQ(error_code(e), GIT_ENOTFOUND);
        EXPECT_NE(git_error_of(e), nullptr);
        EXPECT_FALSE(git_error_of(e)->message.empty());
    }
    auto repo = open_exact(dir.path());
    EXPECT_EQ(git_dir(repo), dir / ".git");
    EXPECT_EQ(workdir(repo), dir.path());
}

TEST(GitLayer, ErrorsCarryCodeClassAndContext) {
    test::TempDir dir("halvo-git");
    auto repo = init_on_main(dir.path());
    try {
        Reference ref;
        check(git_reference_lookup(ref.out(), repo.get(), "refs/heads/nothing"), "look up");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(error_code(e), GIT_ENOTFOUND);
        EXPECT_EQ(error_class(e), GIT_ERROR_REFERENCE);
        EXPECT_EQ(e.outermost(), "look up");
        EXPECT_EQ(e.chain().size(), 2u);
    }
    EXPECT_EQ(error_code(Error("plain")), 0);
}

TEST(GitLayer, CommitsOnMainReadByTheGitCommandLine) {
    test::TempDir dir("halvo-git");
    auto repo = init_on_main(dir.path());
    EXPECT_EQ(test::read_text(dir / ".git" / "HEAD"), "ref: refs/heads/main\n");
    EXPECT_FALSE(head_commit(repo));

    test::write_text(dir / "a.md", "# A\n");
    std::filesystem::create_directories(dir / "notes");
    test::write_text(dir / "notes" / "b.md", "b\n");
    {
        auto index = index_for_staging(repo);
        add_path(index, "a.md");
        add_path(index, "notes/b.md");
        write_index(index);
    }
    auto first = commit_index(repo, "halvo: first", "Ada", "ada@example.com");
    EXPECT_TRUE(first.created);
    EXPECT_EQ(first.id.size(), 40u);

    // The same tree again makes no commit and answers HEAD's id.
    auto again = commit_index(repo, "halvo: nothing", "Ada", "ada@example.com");
    EXPECT_FALSE(again.created);
    EXPECT_EQ(again.id, first.id);

    {
        auto index = open_index(repo);
        remove_path(index, "notes/b.md");
        remove_path(index, "never-there.md");
        add_from_buffer(index, index_entry_for_path("pointers\\c.md"), "pointer\n");
        write_index(index);
    }
    auto second = commit_index(repo, "halvo: second", "Ada", "ada@example.com");
    EXPECT_TRUE(second.created);
    EXPECT_EQ(oid_hex(*git_commit_id(head_commit(repo).get())), second.id);

    git_cli(dir.path(), "fsck --strict");
    auto log = git_cli(dir.path(), "log --format=%H%x20%an%x20%s main");
    EXPECT_EQ(log, second.id + " Ada halvo: second\n" + first.id + " Ada halvo: first\n");
    EXPECT_EQ(git_cli(dir.path(), "ls-tree -r --name-only HEAD"), "a.md\npointers/c.md\n");
}

TEST(GitLayer, StagingRestoresEntriesTheIndexLost) {
    test::TempDir dir("halvo-git");
    auto repo = init_on_main(dir.path());
    test::write_text(dir / "a.md", "a\n");
    test::write_text(dir / "b.md", "b\n");
    {
        auto index = open_index(repo);
        add_path(index, "a.md");
        add_path(index, "b.md");
        write_index(index);
    }
    commit_index(repo, "both", "Ada", "ada@example.com");
    {
        // A commit interrupted after writing the index: the index lost what HEAD still has.
        auto index = open_index(repo);
        check(git_index_clear(index.get()));
        write_index(index);
    }
    auto index = index_for_staging(repo);
    EXPECT_EQ(git_index_entrycount(index.get()), 2u);
    write_index(index);
    EXPECT_FALSE(commit_index(repo, "unchanged", "Ada", "ada@example.com").created);
}

TEST(GitLayer, CommitOnHeadWithAGivenSignature) {
    test::TempDir dir("halvo-git");
    auto repo = init_on_main(dir.path());
    test::write_text(dir / "a.md", "a\n");
    auto index = open_index(repo);
    add_path(index, "a.md");
    write_index(index);
    auto sig = make_signature_at("Bo", "bo@example.com", 1700000000, 60);
    auto id = commit_on_head(repo, write_tree(repo, index), sig.get(), "signed");
    EXPECT_EQ(git_cli(dir.path(), "log -1 --format=%H%x20%ae%x20%at%x20%ai"),
              oid_hex(id) + " bo@example.com 1700000000 2023-11-14 23:13:20 +0100\n");
    EXPECT_EQ(parse_oid(oid_hex(id)).id[0], id.id[0]);
    EXPECT_THROW(parse_oid("xyz"), Error);
}

TEST(RepoLock, OneLockPerSpaceServedFirstCome) {
    auto a = Uuid::v4(), b = Uuid::v4();
    EXPECT_EQ(repo_lock(a), repo_lock(a));
    EXPECT_NE(repo_lock(a), repo_lock(b));

    // Two different Spaces can be held at once.
    {
        RepoGuard ga(a);
        RepoGuard gb(b);
        EXPECT_EQ(repo_lock(a)->queued(), 1u);
    }

    // Waiters on one Space enter one at a time; the lock object survives all of them.
    auto before = repo_lock(a).get();
    std::atomic<int> inside{0}, max_inside{0}, done{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 50; ++k) {
                RepoGuard g(a);
                int now = ++inside;
                int seen = max_inside.load();
                while (now > seen && !max_inside.compare_exchange_weak(seen, now)) {
                }
                --inside;
            }
            ++done;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(done.load(), 8);
    EXPECT_EQ(max_inside.load(), 1);
    EXPECT_EQ(repo_lock(a).get(), before);
    EXPECT_EQ(repo_lock(a)->queued(), 0u);
}

}  // namespace
