// The repository jobs against real repositories: the landing guard, the keep-local copies, the
// folder restore and copy jobs, the tree listings and the blob cache janitor.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "git/git.hpp"
#include "support/test_support.hpp"
#include "watcher/landing_guard.hpp"
#include "watcher/repo_jobs.hpp"
#include "watcher/restore_jobs.hpp"
#include "watcher/space_write.hpp"

namespace halvo::watcher {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::string sh(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    std::array<char, 4096> buf{};
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    EXPECT_EQ(::pclose(p), 0) << cmd << "\n" << out;
    return out;
}

struct Repo {
    TempDir dir{"halvo-jobs"};
    fs::path root = dir.path() / "space";
    Repo() {
        fs::create_directories(root);
        sh("git init -q -b main '" + root.string() + "'");
    }
    void put(const std::string& rel, const std::string& bytes) {
        auto p = root / rel;
        fs::create_directories(p.parent_path());
        test::write_text(p, bytes);
    }
    std::string commit(const std::string& msg) {
        sh("git -C '" + root.string() + "' add -A");
        sh("git -C '" + root.string() + "' -c user.name=a -c user.email=a@a commit -q -m " + msg);
        return sh("git -C '" + root.string() + "' rev-parse HEAD").substr(0, 40);
    }
    git_oid blob_id(const std::string& rev_path) {
        return git::parse_oid(
            sh("git -C '" + root.string() + "' rev-parse " + rev_path).substr(0, 40));
    }
};

std::string paused(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return display_chain(e);
    }
    return "";
}

TEST(LandingGuard, NothingLostMeansSuccess) {
    Repo r;
    r.put("a.md", "base\n");
    auto base = r.commit("one");
    EXPECT_EQ(paused([&] { landing_guard_job(r.root, base, "gone.md", std::nullopt); }), "");
    EXPECT_EQ(paused([&] { landing_guard_job(r.root, base, "a.md", std::nullopt); }), "");
    r.put("a.md", "changed here\n");
    EXPECT_EQ(
        paused([&] { landing_guard_job(r.root, base, "a.md", std::string("changed here\n")); }),
        "");
    EXPECT_EQ(paused([&] { landing_guard_job(r.root, base, "a.md", std::string("other")); }),
              "sync paused: a.md changed on this computer while a teammate's version arrived. "
              "Syncing tries again once your change is saved.");
    r.put("new.md", "x");
    EXPECT_NE(paused([&] { landing_guard_job(r.root, base, "new.md", std::nullopt); }), "");
    BlobPointer p{std::string(64, 'b'), 7};
    r.put("clip.bin", blob_pointer_text(p));
    EXPECT_EQ(paused([&] { landing_guard_job(r.root, base, "clip.bin", std::nullopt); }), "");
    fs::create_directories(r.root / "dir.md");
    EXPECT_NE(paused([&] { landing_guard_job(r.root, base, "dir.md", std::nullopt); }), "");
}

TEST(LandingGuard, BaselinePointersCompareByDigest) {
    Repo r;
    std::string big(2000, 'q');
    r.put("big.bin", blob_pointer_text({std::string(64, '0'), 0}));
    auto sha = sha256_hex_of_path([&] {
        r.put("tmp.bin", big);
        return r.root / "tmp.bin";
    }());
    fs::remove(r.root / "tmp.bin");
    r.put("big.bin", blob_pointer_text({sha, 2000}));
    auto base = r.commit("ptr");
    r.put("big.bin", big);  // the downloaded bytes
    EXPECT_EQ(paused([&] { landing_guard_job(r.root, base, "big.bin", std::nullopt); }), "");
    r.put("big.bin", big + "x");
    EXPECT_NE(paused([&] { landing_guard_job(r.root, base, "big.bin", std::nullopt); }), "");
}

TEST(KeepLocal, CopiesStayLocalOnlyAndTheHeadComesBack) {
    Repo r;
    r.put("notes.md", "committed\n");
    r.commit("one");
    r.put("notes.md", "mine\n");
    r.put(".env", "S=1\n");
    r.put("same.md", "arriving\n");
    std::atomic<std::uint64_t> progress{0};
    KeepLocalInput in{r.root, {}, true, {}, &progress};
    EXPECT_TRUE(keep_local_copies_job(in).empty());
    in.items = {{".env", std::nullopt}};
    auto recs = keep_local_copies_job(in);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].copy, ".env.local-copy");
    EXPECT_EQ(recs[0].reason, "secret");
    EXPECT_FALSE(fs::exists(r.root / ".env"));  // the head does not hold it: left empty
    EXPECT_EQ(test::read_text(r.root / ".env.local-copy"), "S=1\n");

    // An ordinary small file finds no local-only name: sync pauses, nothing moves.
    in.items = {{"notes.md", std::nullopt}};
    EXPECT_EQ(paused([&] { keep_local_copies_job(in); }).rfind("sync paused: notes.md changed", 0),
              0u);
    EXPECT_EQ(test::read_text(r.root / "notes.md"), "mine\n");

    // A local file that already is the arriving version stays in place.
    auto same = sh("git -C '" + r.root.string() + "' hash-object -w '" +
                   (r.root / "same.md").string() + "'");
    in.items = {{"same.md", git::parse_oid(same.substr(0, 40))}};
    recs = keep_local_copies_job(in);
    EXPECT_FALSE(recs[0].copy);
    EXPECT_EQ(progress.load(), 2u);
}

TEST(KeepLocal, LargeFilesAndReservedNames) {
    Repo r;
    r.put("clips/talk.mp4", "committed");
    r.commit("one");
    r.put("clips/talk.mp4", "");
    fs::resize_file(r.root / "clips/talk.mp4", 1'073'741'825);  // sparse: over 1 GiB
    KeepLocalInput in{
        r.root, {{"clips/talk.mp4", std::nullopt}}, true, {"clips/talk (local copy).mp4"}, nullptr};
    auto recs = keep_local_copies_job(in);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].copy, "clips/talk (local copy) 2.mp4");
    EXPECT_EQ(recs[0].reason, "oversize");
    EXPECT_EQ(test::read_text(r.root / "clips/talk.mp4"), "committed");
}

TEST(Restore, PlanKeepsLocalChangesAndHandsBackPointers) {
    Repo r;
    r.put("notes/a.md", "a1");
    r.put("notes/b.md", "b1");
    r.put("notes/c.md", "c1");
    r.put("notes/big.bin", blob_pointer_text({std::string(64, 'c'), 9}));
    auto old_commit = r.commit("old");
    r.put("notes/a.md", "a2");
    r.put("notes/b.md", "b2");
    r.put("notes/d.md", "d2");
    r.commit("new");
    r.put("notes/b.md", "b-local");  // changed here since the head
    RestorePlanner planner = [&](git_repository*, const std::string&, const git_oid&) {
        RestorePlan plan;
        plan.restore = {{"notes/a.md", r.blob_id(old_commit + ":notes/a.md")},
                        {"notes/b.md", r.blob_id(old_commit + ":notes/b.md")},
                        {"notes/big.bin", r.blob_id(old_commit + ":notes/big.bin")}};
        plan.remove = {"notes/d.md", "notes/never.md"};
        plan.count = 7;
        return plan;
    };
    auto report = apply_restore_plan_job(r.root, "notes", git::parse_oid(old_commit), planner);
    EXPECT_EQ(report.written, (std::vector<std::string>{"notes/a.md"}));
    EXPECT_EQ(report.kept, (std::vector<std::string>{"notes/b.md"}));
    EXPECT_EQ(report.removed, (std::vector<std::string>{"notes/d.md", "notes/never.md"}));
    ASSERT_EQ(report.pending.size(), 1u);
    EXPECT_EQ(report.pending[0].pointer.size, 9u);
    EXPECT_EQ(report.plan_count, 7u);
    EXPECT_EQ(test::read_text(r.root / "notes/a.md"), "a1");
    EXPECT_EQ(test::read_text(r.root / "notes/b.md"), "b-local");
    EXPECT_FALSE(fs::exists(r.root / "notes/d.md"));

    auto copied =
        copy_folder_from_commit_job(r.root, "notes", "archive/notes", git::parse_oid(old_commit));
    EXPECT_EQ(copied.written.size(), 3u);
    EXPECT_EQ(test::read_text(r.root / "archive/notes/c.md"), "c1");
    EXPECT_TRUE(copy_folder_from_commit_job(r.root, "nothing", "x", git::parse_oid(old_commit))
                    .written.empty());
    git_oid unknown = git::parse_oid(std::string(40, '1'));
    EXPECT_EQ(paused([&] {
                  copy_folder_from_commit_job(r.root, "notes", "x", unknown);
              }).rfind("that moment is not in this Space's history", 0),
              0u);
}

TEST(Trees, ListingsAndJanitor) {
    Repo r;
    r.put("notes/a.md", "a");
    r.put("top.md", "t");
    r.put("media/p.bin", blob_pointer_text({std::string(64, 'd'), 3}));
    fs::create_symlink("top.md", r.root / "link");
    r.commit("one");
    auto repo = git::open_exact(r.root);
    auto tree = git::head_tree(repo);
    auto all = tree_files_under(repo.get(), tree.get(), "");
    EXPECT_EQ(all.size(), 4u);
    EXPECT_TRUE(all.count("notes/a.md"));
    auto notes = tree_files_under(repo.get(), tree.get(), "notes");
    EXPECT_EQ(notes.size(), 1u);
    EXPECT_TRUE(tree_files_under(repo.get(), tree.get(), "top.md").empty());
    bool saw_link = false;
    for (const auto& e : tree_entries_with_modes(tree.get()))
        saw_link = saw_link || (e.path == "link" && e.mode == 0120000);
    EXPECT_TRUE(saw_link);

    auto cache = r.root / ".git/kaddis-blob-cache";
    fs::create_directories(cache);
    for (auto name : {std::string(64, 'd'), std::string(64, 'e'), std::string(64, 'f'),
                      std::string("x.tmp"), std::string("other")})
        test::write_text(cache / name, "");
    auto now = std::chrono::system_clock::now() + std::chrono::hours(24 * 15);
    blob_cache_janitor_job({r.root, {}, {std::string(64, 'f')}, Uuid::v4()}, now);
    EXPECT_TRUE(fs::exists(cache / std::string(64, 'd')));  // the head's pointer
    EXPECT_FALSE(fs::exists(cache / std::string(64, 'e')));
    EXPECT_TRUE(fs::exists(cache / std::string(64, 'f')));  // a row's digest
    EXPECT_FALSE(fs::exists(cache / "x.tmp"));
    EXPECT_TRUE(fs::exists(cache / "other"));
}

}  // namespace
}  // namespace halvo::watcher
