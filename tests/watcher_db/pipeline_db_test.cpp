// The pipeline end to end: write, edit, rename and delete in a real Space with the repository and
// the index rows checked after each step; local-only, blob, unchanged, decomposed names, case-only
// twins, unholdable names, the gates and a repository that does not open.
#include <gtest/gtest.h>

#include "core/hash.hpp"
#include "core/text.hpp"
#include "pipeline_fixture.hpp"
#include "watcher/repo_jobs.hpp"

namespace halvo::watcher {
namespace {

namespace fs = std::filesystem;
using Kind = IndexOutcome::Kind;

class Pipeline : public test::PipelineFixture {};

std::vector<Kind> kinds(const std::vector<IndexOutcome>& out) {
    std::vector<Kind> k;
    for (const auto& o : out) k.push_back(o.kind);
    return k;
}

TEST_F(Pipeline, WriteEditRenameDeleteKeepRepositoryAndRowsInStep) {
    auto space = add_space("wiki");
    write("wiki/a.md", "---\nid: A1\ntitle: A\n---\nfirst\n");
    write("wiki/notes/b.md", "---\nid: B1\ntitle: B\n---\nbee\n");
    auto out = index({"wiki/a.md", "wiki/notes/b.md"});
    EXPECT_EQ(kinds(out), (std::vector<Kind>{Kind::Committed, Kind::Committed}));
    EXPECT_EQ(log("wiki"), (std::vector<std::string>{"halvo: update 2 files"}));
    auto check = [&] {
        git("wiki", "fsck --strict");
        for (const auto& [rel, row] : rows(space.id)) {
            auto [hash, commit, local] = row;
            if (local) continue;
            EXPECT_EQ(hash::sha256_hex(git("wiki", "show HEAD:" + rel)), hash) << rel;
            EXPECT_EQ(git("wiki", "log -1 --format=%H -- " + rel).substr(0, 40), commit) << rel;
        }
    };
    check();
    EXPECT_EQ(sync->take().size(), 1u);

    write("wiki/a.md", "---\nid: A1\ntitle: A\n---\nsecond\n");
    auto edited = index_written_path(ctx(), workspace, "wiki/a.md", author);
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->kind, Kind::Committed);
    EXPECT_EQ(edited->file->last_commit, head("wiki"));
    EXPECT_EQ(log("wiki").front(), "halvo: update a.md");
    check();
    EXPECT_EQ(sync->take(), (std::vector<RecordingSyncTrigger::Message>{{space.id, std::nullopt}}));

    fs::rename(root() / "wiki/notes/b.md", root() / "wiki/notes/c.md");
    EXPECT_EQ(kinds(index({"wiki/notes/b.md", "wiki/notes/c.md"})),
              (std::vector<Kind>{Kind::Committed}));
    EXPECT_EQ(log("wiki").front(), "halvo: update notes/c.md");
    check();
    sync->take();

    // A deleted path is left out: no commit, no outcome (its removal is the watcher's own step).
    fs::remove(root() / "wiki/a.md");
    EXPECT_TRUE(index({"wiki/a.md"}).empty());
    EXPECT_FALSE(index_written_path(ctx(), workspace, "wiki/a.md", author));
    EXPECT_EQ(log("wiki").size(), 3u);
    check();

    // Unchanged content makes no commit and no touch.
    EXPECT_EQ(kinds(index({"wiki/notes/c.md"})), (std::vector<Kind>{Kind::Unchanged}));
    EXPECT_EQ(log("wiki").size(), 3u);
    EXPECT_TRUE(sync->take().empty());
}

TEST_F(Pipeline, NewPagesAreStampedAndCommittedStamped) {
    add_space("wiki");
    write("wiki/notes/Plan.md", "Hello\n");
    auto out = index_written_path(ctx(), workspace, "wiki/notes/Plan.md", author);
    ASSERT_TRUE(out);
    std::string stamped = "---\nid: 60C3D2F7NH8YP1KGN5WTJQRK4P\ntitle: Plan\n---\n\nHello\n";
    EXPECT_EQ(test::read_text(root() / "wiki/notes/Plan.md"), stamped);
    EXPECT_EQ(git("wiki", "show HEAD:notes/Plan.md"), stamped);
}

TEST_F(Pipeline, LocalOnlyAndAgentDataStayOutOfTheRepository) {
    auto space = add_space("wiki");
    write("wiki/.env", "SECRET=1\n");
    write("wiki/.agents/runs/log.json", "{}");
    write("wiki/keep.md", "---\nid: K\n---\n");
    auto out = index({"wiki/.env", "wiki/.agents/runs/log.json", "wiki/keep.md"});
    EXPECT_EQ(kinds(out), (std::vector<Kind>{Kind::LocalOnly, Kind::LocalOnly, Kind::Committed}));
    EXPECT_EQ(tracked("wiki"), (std::vector<std::string>{"keep.md"}));
    auto r = rows(space.id);
    EXPECT_TRUE(std::get<2>(r[".env"]));
    EXPECT_EQ(std::get<0>(r[".env"]), "local:" + hash::sha256_hex("SECRET=1\n"));
    EXPECT_EQ(pool()
                  .query_one("select count(*) as n from agent_data_pending where project_id = $1 "
                             "and rel_path = '.agents/runs/log.json'",
                             {space.id})
                  .int64("n"),
              1);
    // Again: the local-only rows are unchanged and nothing is queued anew.
    pool().execute("update agent_data_pending set attempts = 3");
    EXPECT_EQ(kinds(index({"wiki/.env", "wiki/.agents/runs/log.json"})),
              (std::vector<Kind>{Kind::Unchanged, Kind::Unchanged}));
    EXPECT_EQ(pool().query_one("select attempts from agent_data_pending").int64("attempts"), 3);
}

TEST_F(Pipeline, LargeFilesOfACloudSpaceAreCommittedAsPointers) {
    auto space = add_space("wiki");
    std::string big(1'048'577, 'z');
    write("wiki/media/clip.bin", big);
    auto out = index({"wiki/media/clip.bin"});
    ASSERT_EQ(kinds(out), (std::vector<Kind>{Kind::Committed}));
    auto sha = hash::sha256_hex(big);
    EXPECT_EQ(git("wiki", "show HEAD:media/clip.bin"),
              "kaddis-blob v1\nsha256 " + sha + "\nsize 1048577\n");
    EXPECT_EQ(test::read_text(root() / "wiki/media/clip.bin"), big);
    EXPECT_EQ(out[0].file->blob_sha256, sha);
    EXPECT_EQ(kinds(index({"wiki/media/clip.bin"}, true)), (std::vector<Kind>{Kind::Unchanged}));

    pool().execute("update projects set remote_kind = 'github' where id = $1", {space.id});
    write("wiki/media/other.bin", big);
    index({"wiki/media/other.bin"});
    EXPECT_EQ(git("wiki", "show HEAD:media/other.bin"), big);
}

TEST_F(Pipeline, ContentTheHeadAlreadyHoldsMakesNoCommit) {
    add_space("wiki");
    write("wiki/a.md", "---\nid: A\n---\n");
    index({"wiki/a.md"});
    sync->take();
    pool().execute("delete from files");
    auto out = index({"wiki/a.md"});
    ASSERT_EQ(kinds(out), (std::vector<Kind>{Kind::Unchanged}));
    EXPECT_EQ(out[0].file->last_commit, head("wiki"));
    EXPECT_EQ(log("wiki").size(), 1u);
    EXPECT_TRUE(sync->take().empty());
    // A row that matches while the head lost the file: only the head comparison commits it again.
    git("wiki", "rm -q --cached a.md");
    git("wiki", "-c user.name=x -c user.email=x@x commit -q -m drop");
    EXPECT_EQ(kinds(index({"wiki/a.md"})), (std::vector<Kind>{Kind::Unchanged}));
    EXPECT_EQ(kinds(index({"wiki/a.md"}, true)), (std::vector<Kind>{Kind::Committed}));
}

// A name written decomposed on disk (as macOS writes it) is staged and committed under that name,
// while its row is keyed by the composed form.
TEST_F(Pipeline, DecomposedNamesAreIndexedAndCommitted) {
    auto space = add_space("wiki");
    const std::string nfd = "Cafe\xCC\x81.md";
    const std::string nfc = "Caf\xC3\xA9.md";
    write("wiki/" + nfd, "---\nid: C\n---\ncoffee\n");
    auto out = index({"wiki/" + nfd});
    ASSERT_EQ(kinds(out), (std::vector<Kind>{Kind::Committed}));
    EXPECT_EQ(out[0].file->rel_path, nfc);
    EXPECT_EQ(tracked("wiki"), (std::vector<std::string>{nfd}));
    EXPECT_EQ(git("wiki", "status --porcelain --untracked-files=all"), "");
    EXPECT_TRUE(rows(space.id).count(nfc));
    EXPECT_EQ(kinds(index({"wiki/" + nfd})), (std::vector<Kind>{Kind::Unchanged}));
}

// Case-only twins on a case-sensitive disk: the path the index holds keeps its row; the newcomer
// is renamed to a free numbered name before its first commit, so no row flips between the two.
TEST_F(Pipeline, CaseOnlyTwinsDoNotShareARow) {
    auto space = add_space("wiki");
    write("wiki/Plan.md", "---\nid: P1\n---\nupper\n");
    index({"wiki/Plan.md"});
    write("wiki/plan.md", "---\nid: P2\n---\nlower\n");
    auto out = index({"wiki/plan.md"});
    ASSERT_EQ(kinds(out), (std::vector<Kind>{Kind::Committed}));
    EXPECT_EQ(out[0].file->rel_path, "plan-2.md");
    EXPECT_FALSE(fs::exists(root() / "wiki/plan.md"));
    EXPECT_EQ(test::read_text(root() / "wiki/plan-2.md"), "---\nid: P2\n---\nlower\n");
    auto r = rows(space.id);
    EXPECT_EQ(r.size(), 2u);
    EXPECT_TRUE(r.count("Plan.md"));
    EXPECT_EQ(kinds(index({"wiki/Plan.md", "wiki/plan-2.md"})),
              (std::vector<Kind>{Kind::Unchanged, Kind::Unchanged}));
    // A case-only rename (the old name gone) moves the row instead.
    fs::rename(root() / "wiki/Plan.md", root() / "wiki/PLAN.md");
    auto renamed = index({"wiki/PLAN.md"});
    ASSERT_EQ(kinds(renamed), (std::vector<Kind>{Kind::Committed}));
    EXPECT_EQ(renamed[0].file->rel_path, "PLAN.md");
}

TEST_F(Pipeline, UnholdableNamesAreRenamedBeforeTheirFirstCommit) {
    add_space("wiki");
    write("wiki/a:b.md", "---\nid: X\n---\n");
    auto out = index({"wiki/a:b.md"});
    ASSERT_EQ(kinds(out), (std::vector<Kind>{Kind::Committed}));
    EXPECT_EQ(out[0].file->rel_path, "a-b.md");
    EXPECT_EQ(log("wiki").front(), "halvo: update a:b.md");
    EXPECT_EQ(tracked("wiki"), (std::vector<std::string>{"a-b.md"}));
}

TEST_F(Pipeline, PathsLeftOutByTheGates) {
    auto general = add_space("gen", "general");
    add_space("gone");
    pool().execute(
        "update projects set access_lost_at = now(), access_lost_reason = 'no-access' where slug = "
        "'gone'");
    pool().execute(
        "insert into split_pending (workspace_id, general_id, dir, project_id, reason, detail, "
        "baseline_commit, removal_commit) values ($1, $2, 'Design', $3, 'r', 'd', 'b', 'c')",
        {workspace.id, general.id, Uuid::v4()});
    pool().execute(
        "insert into projects (workspace_id, name, slug, mode, root_path) values ($1, 'ref', "
        "'ref', 'referenced', '/elsewhere')",
        {workspace.id});
    for (auto p : {"gen/Design/a.md", "gone/a.md", "ref/a.md", "stray/a.md", "gen/held.md",
                   "gen/real/x.md", "gen/folder/inner.md"})
        write(p, "---\nid: Z\n---\n");
    fs::create_directory_symlink(root() / "gen/real", root() / "gen/linked");
    held.hold(general.id, "held.md");
    auto out = index({"gen/Design/a.md", "gone/a.md", "ref/a.md", "stray/a.md", "gen/held.md",
                      "gen/linked/x.md", "gen/folder", "gen/missing.md", "gen/linked"});
    EXPECT_TRUE(out.empty());
    write("gen/Designs/a.md", "---\nid: Y\n---\n");
    EXPECT_EQ(kinds(index({"gen/Designs/a.md"})), (std::vector<Kind>{Kind::Committed}));
}

TEST_F(Pipeline, ARepositoryThatDoesNotOpenEndsTheCall) {
    // A Space with a folder of its own is never rebuilt by the heal job, so nothing races the
    // checks below.
    auto space = add_space("wiki", "team", false);
    pool().execute("update projects set root_path = $1 where id = $2",
                   {(root() / "wiki").string(), space.id});
    write("wiki/a.md", "---\nid: A\n---\n");
    write("wiki/.env", "X=1\n");
    try {
        EXPECT_TRUE(index({"wiki/.env", "wiki/a.md"}).empty());
    } catch (...) {
        FAIL() << "a failed batch is written to standard error, not thrown";
    }
    EXPECT_TRUE(rows(space.id).count(".env"));  // written before the opening failed, and kept
    try {
        index_written_path(ctx(), workspace, "wiki/a.md", author);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.outermost(), "open the project repo");
    }
    git::init_on_main(root() / "wiki");
    EXPECT_EQ(kinds(index({"wiki/a.md"})), (std::vector<Kind>{Kind::Committed}));
}

TEST_F(Pipeline, HealReasonsAndRequests) {
    auto space = add_space("fresh", "team", false);
    fs::remove_all(root() / "fresh");
    auto trigger = std::make_shared<RecordingSyncTrigger>();
    repo_heal_job(workspace, space, trigger);
    EXPECT_EQ(trigger->take(),
              (std::vector<RecordingSyncTrigger::Message>{{space.id, "repo-heal"}}));
    repo_heal_job(workspace, space, trigger);  // opens now: nothing to do
    EXPECT_TRUE(trigger->take().empty());
    fs::create_directories(root() / "empty/.git");
    auto empty = add_space("empty", "team", false);
    EXPECT_EQ(pin_space_repo_config(workspace, empty), RepoHealReason::EmptyGit);
    auto no_git = add_space("nogit", "team", false);
    EXPECT_EQ(pin_space_repo_config(workspace, no_git), RepoHealReason::NoGit);
    auto missing_root = workspace;
    missing_root.root_path = (root() / "nowhere").string();
    EXPECT_THROW(pin_space_repo_config(missing_root, no_git), Error);
}

}  // namespace
}  // namespace halvo::watcher
