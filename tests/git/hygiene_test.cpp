// Repository hygiene on real repositories: stale lock files by age and holder, and the repair of
// unreadable packed references, loose references, HEAD (unreadable, missing, detached) and index.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "git/hygiene.hpp"
#include "git/repository.hpp"
#include "git/staging.hpp"
#include "support/log_capture.hpp"
#include "support/test_support.hpp"

using namespace halvo;
using namespace halvo::git;
namespace fs = std::filesystem;
using std::chrono::seconds;

namespace {

const std::chrono::system_clock::time_point kT{seconds(1'800'000'000)};

void set_mtime(const fs::path& p, std::chrono::system_clock::time_point t) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec =
        std::chrono::duration_cast<seconds>(t.time_since_epoch()).count();
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// A repository with two commits on main and a second branch.
std::string make_repo(const fs::path& dir) {
    auto repo = init_on_main(dir);
    test::write_text(dir / "a.md", "a\n");
    auto index = open_index(repo);
    add_path(index, "a.md");
    write_index(index);
    commit_index(repo, "one", "Ada", "ada@example.com");
    test::write_text(dir / "b.md", "b\n");
    add_path(index, "b.md");
    write_index(index);
    auto second = commit_index(repo, "two", "Ada", "ada@example.com").id;
    Reference branch;
    Commit head = head_commit(repo);
    check(git_branch_create(branch.out(), repo.get(), "side", head.get(), 0));
    return second;
}

// Every file under the folder with its content: "nothing changed" means this stays equal.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            out[e.path().lexically_relative(dir).string()] = test::read_text(e.path());
    return out;
}

bool notes_have(const RepoRepair& r, const std::string& text) {
    for (const auto& n : r.notes)
        if (n.find(text) != std::string::npos) return true;
    return false;
}

TEST(StaleLocks, AgeHolderAndPlaceDecide) {
    test::TempDir dir("halvo-hyg");
    make_repo(dir.path());
    auto git = dir / ".git";
    fs::create_directories(git / "refs" / "heads" / "dir.lock");
    struct Case {
        fs::path path;
        seconds age;
        bool removed;
    } cases[] = {
        {git / "index.lock", seconds(599), false},
        {git / "config.lock", seconds(600), true},
        {git / "refs" / "heads" / "feature.lock", seconds(660), true},
        {git / "refs" / "heads" / "dir.lock" / "inner.lock", seconds(700), true},
        {git / "refs" / "heads" / "future.lock", seconds(-30), false},
        {git / "HEAD.lock", seconds(9000), false},  // not a candidate
    };
    for (auto& c : cases) {
        test::write_text(c.path, "");
        set_mtime(c.path, kT - c.age);
    }
    set_mtime(git / "refs" / "heads" / "dir.lock", kT - seconds(9000));
    // An old lock that a live process still holds open stays.
    auto held_path = git / "refs" / "heads" / "held.lock";
    test::write_text(held_path, "");
    set_mtime(held_path, kT - seconds(9000));
    int fd = ::open(held_path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);

    test::LogCapture logs;
    {
        RepoGuard guard(Uuid::v4());
        remove_stale_git_locks(dir.path(), guard, kT);
    }
    ::close(fd);
    for (auto& c : cases) EXPECT_EQ(!fs::exists(c.path), c.removed) << c.path;
    EXPECT_TRUE(fs::is_directory(git / "refs" / "heads" / "dir.lock"));
    EXPECT_TRUE(fs::exists(held_path));
    auto text = logs.joined();
    EXPECT_NE(
        text.find("git: removed stale lockfile " + (git / "config.lock").string() + " (age 600s)"),
        std::string::npos)
        << text;
}

TEST(Repair, HealthyRepositoryIsCleanAndUntouched) {
    test::TempDir dir("halvo-hyg");
    make_repo(dir.path());
    auto before = snapshot(dir.path());
    for (bool fix : {false, true}) {
        auto r = repair_packed_refs(dir.path(), fix, kT);
        EXPECT_EQ(r.kind, RepoRepair::Kind::Clean);
        EXPECT_TRUE(r.notes.empty());
    }
    EXPECT_EQ(snapshot(dir.path()), before);
    EXPECT_FALSE(head_unpeelable(dir.path()));
}

TEST(Repair, RepositoryThatCannotBeOpenedIsCleanWithoutAWarning) {
    test::TempDir dir("halvo-hyg");
    test::LogCapture logs;
    EXPECT_EQ(repair_packed_refs(dir.path(), true, kT).kind, RepoRepair::Kind::Clean);
    EXPECT_EQ(logs.joined(), "");
}

TEST(Repair, UnreadablePackedRefsSetAsideAndMainRestoredFromItsLog) {
    test::TempDir dir("halvo-hyg");
    auto tip = make_repo(dir.path());
    auto git = dir / ".git";
    fs::remove(git / "refs" / "heads" / "main");
    test::write_text(git / "packed-refs", "this is not a packed-refs file\n");

    auto before = snapshot(dir.path());
    EXPECT_EQ(repair_packed_refs(dir.path(), false, kT).kind, RepoRepair::Kind::Broken);
    EXPECT_EQ(snapshot(dir.path()), before);

    auto r = repair_packed_refs(dir.path(), true, kT);
    ASSERT_EQ(r.kind, RepoRepair::Kind::Repaired);
    EXPECT_TRUE(fs::exists(git / "packed-refs.unreadable-1800000000"));
    EXPECT_FALSE(fs::exists(git / "packed-refs"));
    EXPECT_EQ(test::read_text(git / "refs" / "heads" / "main"), tip + "\n");
    EXPECT_TRUE(notes_have(r, "packed-refs was unreadable; set aside as"));
    EXPECT_TRUE(notes_have(r, "refs/heads/main lived only in packed-refs; restored to " + tip));
}

TEST(Repair, MainOnlyInUnreadablePackedRefsWithoutLogIsBrokenAfterTheSetAside) {
    test::TempDir dir("halvo-hyg");
    make_repo(dir.path());
    auto git = dir / ".git";
    fs::remove(git / "refs" / "heads" / "main");
    fs::remove_all(git / "logs");
    test::write_text(git / "packed-refs", "garbage\n");
    EXPECT_EQ(repair_packed_refs(dir.path(), true, kT).kind, RepoRepair::Kind::Broken);
    EXPECT_TRUE(fs::exists(git / "packed-refs.unreadable-1800000000"));
}

TEST(Repair, HeadUnreadableMissingOrDetachedPointsBackAtMain) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& git, const std::string& tip)> damage;
        const char* note;
    } cases[] = {
        {"unreadable on another branch",
         [](const fs::path& git, const std::string&) { test::write_text(git / "HEAD", "ref"); },
         "HEAD was unreadable; pointed back at refs/heads/main"},
        {"missing", [](const fs::path& git, const std::string&) { fs::remove(git / "HEAD"); },
         "HEAD was missing; pointed back at refs/heads/main"},
        {"detached at main's tip",
         [](const fs::path& git, const std::string& tip) {
             test::write_text(git / "HEAD", tip + "\n");
         },
         "HEAD was detached at"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir("halvo-hyg");
        auto tip = make_repo(dir.path());
        c.damage(dir / ".git", tip);
        auto before = snapshot(dir.path());
        EXPECT_EQ(repair_packed_refs(dir.path(), false, kT).kind, RepoRepair::Kind::Broken);
        EXPECT_EQ(snapshot(dir.path()), before);
        auto r = repair_packed_refs(dir.path(), true, kT);
        ASSERT_EQ(r.kind, RepoRepair::Kind::Repaired);
        EXPECT_TRUE(notes_have(r, c.note)) << r.notes.front();
        EXPECT_EQ(test::read_text(dir / ".git" / "HEAD"), "ref: refs/heads/main\n");
        EXPECT_EQ(oid_hex(*git_commit_id(head_commit(open_exact(dir.path())).get())), tip);
    }
}

TEST(Repair, DetachedHeadThatDivergedFromMainIsLeftAlone) {
    test::TempDir dir("halvo-hyg");
    make_repo(dir.path());
    auto repo = open_exact(dir.path());
    // A commit beside main, HEAD detached on it.
    Commit parent = head_commit(repo);
    git_oid first_parent = *git_commit_parent_id(parent.get(), 0);
    auto sig = make_signature("Ada", "ada@example.com");
    Commit base;
    check(git_commit_lookup(base.out(), repo.get(), &first_parent));
    Tree tree;
    check(git_commit_tree(tree.out(), base.get()));
    const git_commit* parents[] = {base.get()};
    git_oid beside;
    check(git_commit_create(&beside, repo.get(), nullptr, sig.get(), sig.get(), nullptr, "beside",
                            tree.get(), 1, parents));
    test::write_text(dir / ".git" / "HEAD", oid_hex(beside) + "\n");
    auto r = repair_packed_refs(dir.path(), true, kT);
    EXPECT_EQ(r.kind, RepoRepair::Kind::Clean);
    EXPECT_EQ(test::read_text(dir / ".git" / "HEAD"), oid_hex(beside) + "\n");
}

TEST(Repair, UnreadableLooseRefsRestoredFromLogRemovedOrBroken) {
    test::TempDir dir("halvo-hyg");
    auto tip = make_repo(dir.path());
    auto git = dir / ".git";
    // With a log: restored from it.
    test::write_text(git / "refs" / "heads" / "side", "zzzz\n");
    auto r = repair_packed_refs(dir.path(), true, kT);
    ASSERT_EQ(r.kind, RepoRepair::Kind::Repaired);
    EXPECT_TRUE(notes_have(r, "refs/heads/side was unreadable; restored to " + tip));
    EXPECT_EQ(test::read_text(git / "refs" / "heads" / "side"), tip + "\n");

    // Without a log: removed, except main, which is Broken.
    fs::remove_all(git / "logs");
    test::write_text(git / "refs" / "heads" / "side", "zzzz\n");
    r = repair_packed_refs(dir.path(), true, kT);
    ASSERT_EQ(r.kind, RepoRepair::Kind::Repaired);
    EXPECT_TRUE(notes_have(r, "refs/heads/side was unreadable; removed, the next fetch writes it"));
    EXPECT_FALSE(fs::exists(git / "refs" / "heads" / "side"));

    test::write_text(git / "refs" / "heads" / "main", "zzzz\n");
    EXPECT_EQ(repair_packed_refs(dir.path(), true, kT).kind, RepoRepair::Kind::Broken);
}

TEST(Repair, UnreadableIndexRebuiltFromHeadOrEmpty) {
    {
        test::TempDir dir("halvo-hyg");
        make_repo(dir.path());
        test::write_text(dir / ".git" / "index", "DIRC garbage");
        EXPECT_EQ(repair_packed_refs(dir.path(), false, kT).kind, RepoRepair::Kind::Broken);
        auto r = repair_packed_refs(dir.path(), true, kT);
        ASSERT_EQ(r.kind, RepoRepair::Kind::Repaired);
        EXPECT_TRUE(notes_have(r, "the index was unreadable; rebuilt from HEAD"));
        auto repo = open_exact(dir.path());
        EXPECT_EQ(git_index_entrycount(open_index(repo).get()), 2u);
    }
    {
        test::TempDir dir("halvo-hyg");
        init_on_main(dir.path());  // HEAD unborn
        test::write_text(dir / ".git" / "index", "DIRC garbage");
        auto r = repair_packed_refs(dir.path(), true, kT);
        ASSERT_EQ(r.kind, RepoRepair::Kind::Repaired);
        EXPECT_TRUE(notes_have(r, "the index was unreadable; rebuilt from HEAD"));
        EXPECT_EQ(git_index_entrycount(open_index(open_exact(dir.path())).get()), 0u);
    }
}

TEST(Repair, HeadOnAMissingCommitIsUnpeelableAndBroken) {
    test::TempDir dir("halvo-hyg");
    make_repo(dir.path());
    test::write_text(dir / ".git" / "refs" / "heads" / "main",
                     "1111111111111111111111111111111111111111\n");
    EXPECT_TRUE(head_unpeelable(dir.path()));
    EXPECT_EQ(repair_packed_refs(dir.path(), true, kT).kind, RepoRepair::Kind::Broken);
}

TEST(Repair, WriteRefFileStaysBelowTheGitFolder) {
    test::TempDir dir("halvo-hyg");
    EXPECT_THROW(write_ref_file(dir.path(), "../outside", "x"), Error);
    EXPECT_THROW(write_ref_file(dir.path(), "/etc/x", "x"), Error);
    write_ref_file(dir.path(), "refs/heads/new", "abc\n");
    EXPECT_EQ(test::read_text(dir / "refs" / "heads" / "new"), "abc\n");
}

}  // namespace
