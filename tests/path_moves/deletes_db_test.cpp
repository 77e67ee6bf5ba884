// The delete converge and the batch delete commit against real repositories and the real server:
// what is really gone leaves the index in one commit, and what only looks gone stays.
#include "identity/identity.hpp"
#include "moves_fixture.hpp"
#include "vault/file_rows.hpp"
#include "watcher/batch_delete.hpp"
#include "watcher/path_gates.hpp"
#include "watcher/pull_landing.hpp"
#include "watcher/reconcile.hpp"

namespace halvo::path_moves {
namespace {
namespace fs = std::filesystem;
using moves_test::PathMoves;

class Deletes : public PathMoves {
  protected:
    void SetUp() override {
        PathMoves::SetUp();
        identity::get_or_create_identity(pool(), "Ann", "ann@example.com");
    }
    watcher::ReconcileContext reconcile() {
        return watcher::ReconcileContext{
            watcher::IndexContext{pool(), nullptr, &held}, workspace, {}, {}, {}};
    }
    std::vector<std::string> converge(const spaces::Project& p) {
        return watcher::converge_deleted_files(reconcile(), p);
    }
    bool has_row(const spaces::Project& p, const std::string& rel) {
        return vault::get_indexed_file(pool(), p.id, rel).has_value();
    }
    std::string ls_files(const spaces::Project& p) {
        return moves_test::run("git -C '" + folder(p).string() + "' ls-files");
    }

    watcher::HeldPaths held;
};

TEST_F(Deletes, TheConvergeCommitsWhatIsGoneForAManagedSpaceWhateverItsRemoteKind) {
    put(space, {{"a.md", "---\nid: A\n---\na\n"},
                {"b.md", "---\nid: B\n---\nb\n"},
                {"c.md", "---\nid: C\n---\nc\n"}});
    // The remote kind names the sync service ('halvo' here); the mode is what makes a Space
    // managed, and only a test of the mode lets the converge run at all.
    ASSERT_EQ(pool()
                  .query_one("select remote_kind from projects where id = $1", {space.id})
                  .text("remote_kind"),
              "halvo");
    fs::remove(folder(space) / "a.md");
    fs::remove(folder(space) / "b.md");
    EXPECT_EQ(converge(space), (std::vector<std::string>{"a.md", "b.md"}));
    EXPECT_FALSE(has_row(space, "a.md"));
    EXPECT_TRUE(has_row(space, "c.md"));
    EXPECT_NE(log(space).find("halvo: delete 2 files\tAnn"), std::string::npos);
    EXPECT_EQ(ls_files(space), ".keep\nc.md\n");
    expect_consistent(space);

    // Nothing left to do: no commit.
    const auto before = log(space);
    EXPECT_TRUE(converge(space).empty());
    EXPECT_EQ(log(space), before);
}

TEST_F(Deletes, TheConvergeLeavesWhatOnlyLooksGone) {
    put(space, {{"Notes/Caf\u00e9.md", "---\nid: A\n---\na\n"},
                {"held.md", "---\nid: H\n---\nh\n"},
                {"arriving.md", "---\nid: R\n---\nr\n"}});
    // The same name on disk in decomposed form and another letter case.
    fs::rename(folder(space) / "Notes", folder(space) / "notes");
    fs::rename(folder(space) / "notes/Caf\u00e9.md", folder(space) / "notes/cafe\u0301.md");
    fs::remove(folder(space) / "held.md");
    held.hold(space.id, "held.md");
    EXPECT_TRUE(converge(space).empty());
    EXPECT_TRUE(has_row(space, "Notes/Caf\u00e9.md"));
    EXPECT_TRUE(has_row(space, "held.md"));

    // While a pull lands the missing file is arriving; after it, it is gone.
    fs::remove(folder(space) / "arriving.md");
    {
        watcher::PullLandingMark landing(space.id);
        EXPECT_TRUE(converge(space).empty());
        EXPECT_TRUE(has_row(space, "arriving.md"));
    }
    EXPECT_EQ(converge(space), (std::vector<std::string>{"arriving.md"}));
    EXPECT_TRUE(has_row(space, "held.md"));
}

TEST_F(Deletes, TheConvergeDoesNothingForAReferencedSpaceALostOneOrWithoutAnIdentity) {
    put(space, {{"a.md", "---\nid: A\n---\na\n"}});
    fs::remove(folder(space) / "a.md");
    auto referenced = space;
    referenced.mode = "referenced";
    EXPECT_TRUE(converge(referenced).empty());
    pool().execute(
        "update projects set access_lost_at = now(), access_lost_reason = 'no-access' where id = "
        "$1",
        {space.id});
    EXPECT_TRUE(converge(space).empty());
    pool().execute(
        "update projects set access_lost_at = null, access_lost_reason = null where id = $1",
        {space.id});
    pool().execute("delete from users");
    EXPECT_TRUE(converge(space).empty());
    EXPECT_TRUE(has_row(space, "a.md"));
    // A Space folder that is gone is not a delete.
    identity::get_or_create_identity(pool(), "Ann", "ann@example.com");
    fs::rename(folder(space), root / "elsewhere");
    EXPECT_TRUE(converge(space).empty());
    EXPECT_TRUE(has_row(space, "a.md"));
}

TEST_F(Deletes, TheBatchCommitKeepsRowsItCannotCommitAndForgetsLocalOnlyOnes) {
    put(space, {{"a.md", "---\nid: A\n---\na\n"}});
    put(other, {{"b.md", "---\nid: B\n---\nb\n"}});
    fs::create_directories(folder(space) / ".agents");
    test::write_text(folder(space) / ".agents/x.json", "{}");
    vault::upsert_local_only_file(pool(), space.id, ".agents/x.json", "local:2:0", "agent-data");
    fs::remove(folder(space) / "a.md");
    fs::remove(folder(space) / ".agents/x.json");
    fs::remove(folder(other) / "b.md");
    // The first Space's repository cannot be opened: its tracked row stays, the other Space goes
    // on.
    fs::rename(folder(space) / ".git", root / "git-aside");
    const auto who = *identity::local_identity(pool());
    const auto removed =
        watcher::commit_batch_delete(watcher::IndexContext{pool(), nullptr, nullptr}, workspace,
                                     who, {"s/a.md", "s/.agents/x.json", "o/b.md", "nospace/x.md"});
    std::vector<std::string> paths;
    for (const auto& r : removed) paths.push_back(r.rel_path);
    EXPECT_EQ(paths, (std::vector<std::string>{".agents/x.json", "b.md"}));
    EXPECT_TRUE(has_row(space, "a.md"));
    EXPECT_TRUE(pool()
                    .query_one("select deleted from agent_data_pending where project_id = $1 and "
                               "rel_path = '.agents/x.json'",
                               {space.id})
                    .boolean("deleted"));
    EXPECT_NE(log(other).find("halvo: delete b.md\tAnn"), std::string::npos);
    fs::rename(root / "git-aside", folder(space) / ".git");
    EXPECT_EQ(converge(space), (std::vector<std::string>{"a.md"}));
    expect_consistent(space);
    expect_consistent(other);
}

}  // namespace
}  // namespace halvo::path_moves
