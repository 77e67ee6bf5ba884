// converge_path_names and boot_repair_pass on real repositories and the real server: composed
// spellings, long files and folders shortened on disk, in the repository and in the index with an
// Inbox row each, the repository heal, the reseed of an empty index and the ghost sweep.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "git/git.hpp"
#include "identity/identity.hpp"
#include "pathfix/converge.hpp"
#include "pathfix/long_names.hpp"
#include "platform/fs.hpp"
#include "support/space_repos_fixture.hpp"
#include "support/target_log_capture.hpp"
#include "support/test_support.hpp"
#include "vault/index_file.hpp"
#include "vault/link_targets.hpp"
#include "vault/path_helpers.hpp"

namespace halvo::pathfix {
namespace {
namespace fs = std::filesystem;

const std::string kNfd = "Cafe\xcc\x81";
const std::string kNfc = "Caf\xc3\xa9";

class Converge : public test::SpaceReposFixture {
  protected:
    void sign_in() { identity::get_or_create_identity(pool(), "Ann", "ann@example.com"); }
    // Spaces here get their repository with their first documents.
    spaces::Project add_space(const std::string& slug, const std::string& mode = "managed") {
        return SpaceReposFixture::add_space(slug, mode, false);
    }
    std::int64_t count(const std::string& sql, const db::Params& params) {
        return pool().query_one(sql, params).int64("n");
    }
    std::string head_message(const spaces::Project& p) {
        auto repo = git::open_exact(root / p.slug);
        return git_commit_message(git::head_commit(repo).get());
    }

    std::shared_ptr<watcher::RecordingSyncTrigger> sync =
        std::make_shared<watcher::RecordingSyncTrigger>();
};

TEST_F(Converge, NothingForASpaceNotManagedOrWithoutALocalUser) {
    auto s = add_space("s");
    put(s, {{"notes/" + kNfd + ".md", "---\nid: A\n---\n"}});
    test::TargetLogCapture log("halvo_lib::pathfix");
    // No local user yet.
    EXPECT_EQ(converge_path_names(pool(), workspace, s, sync), ConvergeReport{});
    sign_in();
    for (const char* mode : {"Managed", "managed ", "external"}) {
        auto other = s;
        other.mode = mode;
        EXPECT_EQ(converge_path_names(pool(), workspace, other, sync), ConvergeReport{}) << mode;
    }
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(sync->take().empty());
    EXPECT_TRUE(fs::exists(root / "s/notes" / (kNfd + ".md")));
}

TEST_F(Converge, ComposesNamesLogsTheSummaryAndTellsSync) {
    sign_in();
    auto s = add_space("s");
    put(s, {{"notes/" + kNfd + ".md", "---\nid: A\n---\n"}});
    test::TargetLogCapture log("halvo_lib::pathfix");
    const auto report = converge_path_names(pool(), workspace, s, sync);
    ASSERT_EQ(report.composed.size(), 1u);
    EXPECT_EQ(report.composed[0].second, "notes/" + kNfc + ".md");
    EXPECT_TRUE(report.long_paths.empty());
    EXPECT_TRUE(fs::exists(root / "s/notes" / (kNfc + ".md")));
    EXPECT_TRUE(log.has("warning|pathfix: compose one path name in project " + s.id.hyphenated()));
    EXPECT_EQ(sync->take(),
              (std::vector<watcher::RecordingSyncTrigger::Message>{{s.id, std::nullopt}}));
    // A second run finds nothing to do: no summary, no notice.
    EXPECT_EQ(converge_path_names(pool(), workspace, s, sync), ConvergeReport{});
    EXPECT_TRUE(sync->take().empty());
}

TEST_F(Converge, ALongFileIsShortenedBesideATakenNameAndRecordedForTheInbox) {
    sign_in();
    auto s = add_space("s");
    const std::string long_path = "notes/" + std::string(250, 'a') + ".md";
    const std::string short_path = shorten_path(long_path);
    ASSERT_NE(short_path, long_path);
    // The shortened name is taken on disk by a file of its own, which must survive.
    put(s, {{long_path, "---\nid: L\ntitle: Long\n---\nlong body\n"},
            {short_path, "---\nid: T\n---\ntaken\n"}});
    const auto report = converge_path_names(pool(), workspace, s, sync);
    ASSERT_EQ(report.shortened.size(), 1u);
    const auto& [from, to] = report.shortened[0];
    EXPECT_EQ(from, long_path);
    // The next free numbered variant, fitted into the folder.
    EXPECT_NE(to, short_path);
    EXPECT_EQ(to.rfind("notes/aaa", 0), 0u);
    EXPECT_TRUE(to.size() > 5 && to.compare(to.size() - 5, 5, "-2.md") == 0) << to;
    EXPECT_FALSE(too_long(to));
    EXPECT_FALSE(fs::exists(root / "s" / long_path));
    EXPECT_EQ(test::read_text(root / "s" / to), "---\nid: L\ntitle: Long\n---\nlong body\n");
    EXPECT_EQ(test::read_text(root / "s" / short_path), "---\nid: T\n---\ntaken\n");
    // The repository, the index and the Inbox follow.
    auto repo = git::open_exact(root / "s");
    auto tree = git::head_tree(repo);
    git_tree_entry* e = nullptr;
    EXPECT_EQ(git_tree_entry_bypath(&e, tree.get(), to.c_str()), 0);
    git_tree_entry_free(e);
    EXPECT_EQ(count("select count(*) as n from files where project_id = $1 and rel_path = $2",
                    {s.id, to}),
              1);
    EXPECT_EQ(count("select count(*) as n from files where project_id = $1 and rel_path = $2",
                    {s.id, long_path}),
              0);
    EXPECT_EQ(count("select count(*) as n from sync_renames where project_id = $1 and reason = "
                    "'long-path' and from_path = $2 and to_path = $3",
                    {s.id, long_path, to}),
              1);
    EXPECT_FALSE(sync->take().empty());
}

TEST_F(Converge, ALongFolderIsRenamedOncePerRun) {
    sign_in();
    auto s = add_space("s");
    const std::string dir = "x/" + std::string(236, 'b');
    put(s,
        {{dir + "/one.md", "---\nid: O\n---\none\n"}, {dir + "/two.md", "---\nid: T\n---\ntwo\n"}});
    const auto report = converge_path_names(pool(), workspace, s, sync);
    ASSERT_EQ(report.shortened.size(), 1u);
    EXPECT_EQ(report.shortened[0].first, dir);
    const std::string moved = report.shortened[0].second;
    EXPECT_EQ(moved.rfind("x/", 0), 0u);
    EXPECT_FALSE(fs::exists(root / "s" / dir));
    for (const char* name : {"/one.md", "/two.md"}) {
        EXPECT_TRUE(fs::exists(root / "s" / (moved + name))) << name;
        EXPECT_EQ(count("select count(*) as n from files where project_id = $1 and rel_path = $2",
                        {s.id, moved + name}),
                  1)
            << name;
    }
    EXPECT_EQ(head_message(s).rfind("halvo: rename dir ", 0), 0u);
    // Everything fits now: the next run has nothing to shorten.
    EXPECT_TRUE(converge_path_names(pool(), workspace, s, sync).shortened.empty());
}

TEST_F(Converge, ALongPathNotOnThisDiskOrBehindALinkIsLeftAlone) {
    sign_in();
    auto s = add_space("s");
    const std::string gone = "notes/" + std::string(250, 'g') + ".md";
    put(s, {{gone, "---\nid: G\n---\n"}});
    fs::remove(root / "s" / gone);
    // A long file whose folder is a link on this disk: never renamed through the link.
    const std::string linked = "linked/" + std::string(250, 'l') + ".md";
    put(s, {{linked, "---\nid: K\n---\n"}});
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere);
    fs::rename(root / "s/linked", elsewhere / "linked");
    ASSERT_EQ(::symlink((elsewhere / "linked").c_str(), (root / "s/linked").c_str()), 0);
    test::TargetLogCapture log("halvo_lib::pathfix");
    EXPECT_TRUE(converge_path_names(pool(), workspace, s, sync).shortened.empty());
    EXPECT_TRUE(log.has("info|pathfix: " + gone +
                        " is in HEAD and not on this disk; the machine that has it shortens it "
                        "(project " +
                        s.id.hyphenated() + ")"));
    EXPECT_TRUE(fs::exists(elsewhere / "linked" / fs::path(linked).filename()));
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("linked/"), std::string::npos) << line;
}

// Makes the folder's ".git" look as old as `age`.
void age_git(const fs::path& folder, std::chrono::seconds age) {
    const auto t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - age);
    struct timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder / ".git").c_str(), times, 0), 0);
}

TEST_F(Converge, GhostReposGoOnlyWhenEmptyOldAndNamedByNoSpace) {
    add_space("Known");
    struct Case {
        std::string name;
        bool commit, file, old;
        bool removed;
    };
    const std::vector<Case> cases = {
        {"ghost", false, false, true, true},     {"KNOWN", false, false, true, false},
        {"fresh", false, false, false, false},   {"with-file", false, true, true, false},
        {"committed", true, false, true, false}, {".hidden", false, false, true, false}};
    for (const auto& c : cases) {
        auto repo = git::init_on_main(root / c.name);
        fs::create_directories(root / c.name / "empty/deeper");
        if (c.file) test::write_text(root / c.name / "empty/note.md", "x");
        if (c.commit) {
            test::write_text(root / c.name / "a.md", "a");
            auto index = git::index_for_staging(repo);
            git::add_path(index, "a.md");
            git::write_index(index);
            git::commit_index(repo, "c", "T", "t@t");
        }
        if (c.old) age_git(root / c.name, std::chrono::seconds(700));
    }
    // A link to a ghost is never followed nor taken for one.
    ASSERT_EQ(::symlink((root / "ghost").c_str(), (root / "link").c_str()), 0);
    test::TargetLogCapture log("halvo_lib::spaces");
    EXPECT_EQ(sweep_ghost_repos(pool(), workspace), 1u);
    for (const auto& c : cases) EXPECT_EQ(fs::exists(root / c.name), !c.removed) << c.name;
    EXPECT_TRUE(
        log.has("warning|spaces: removed the ghost repo ghost \u2014 an empty .git with no commit, "
                "named by "
                "no project of this workspace"));
}

TEST_F(Converge, TheBootPassHealsConvergesReseedsAndSweeps) {
    sign_in();
    pool().execute(
        "insert into path_normalization_collisions (table_name, scope_id, kept, dropped) values "
        "('files', gen_random_uuid(), 'a.md', 'A.md')");
    // A managed Space whose folder lost its repository, one with an empty index, one not managed.
    auto healed = add_space("healed");
    fs::create_directories(root / "healed");
    auto empty = add_space("empty");
    put(empty, {{"notes/" + kNfd + ".md", "---\nid: E\n---\n"}, {"b.md", "---\nid: B\n---\n"}},
        false);
    auto other = add_space("other", "referenced");
    fs::create_directories(root / "other");
    git::init_on_main(root / "ghost");
    age_git(root / "ghost", std::chrono::seconds(900));

    test::TargetLogCapture log("halvo_lib");
    testing::internal::CaptureStderr();
    boot_repair_pass(pool(), workspace.id, sync);
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(
        log.has("warning|path identity: files carried a.md and A.md as two names for one "
                "document; kept the first (the other keeps its bytes in git)"));
    EXPECT_TRUE(log.has("warning|boot: healed project " + healed.id.hyphenated() +
                        " \u2014 the folder had no .git; sync scheduled"));
    EXPECT_TRUE(git::try_open_exact(root / "healed"));
    EXPECT_FALSE(git::try_open_exact(root / "other"));
    const auto sent = sync->take();
    EXPECT_EQ(
        std::count(sent.begin(), sent.end(),
                   watcher::RecordingSyncTrigger::Message{healed.id, std::string("repo-heal")}),
        1);
    // The empty Space was composed, then reseeded from its new head.
    EXPECT_NE(err.find("boot: re-seeded the empty file index of project " + empty.id.hyphenated() +
                       " from HEAD"),
              std::string::npos);
    EXPECT_EQ(count("select count(*) as n from files where project_id = $1 and rel_path = $2",
                    {empty.id, "notes/" + kNfc + ".md"}),
              1);
    EXPECT_EQ(err.find(other.id.hyphenated()), std::string::npos);
    EXPECT_FALSE(fs::exists(root / "ghost"));
    EXPECT_TRUE(log.has("warning|boot: removed 1 ghost repo(s) from workspace " +
                        workspace.id.hyphenated()));

    // A second run: the index has rows now, so nothing is reseeded.
    testing::internal::CaptureStderr();
    boot_repair_pass(pool(), workspace.id, sync);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("re-seeded"), std::string::npos);
}

TEST_F(Converge, TheBootPassOfAnUnknownWorkspaceSaysNothing) {
    test::TargetLogCapture log("halvo_lib");
    testing::internal::CaptureStderr();
    boot_repair_pass(pool(), Uuid::v4(), sync);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace halvo::pathfix
