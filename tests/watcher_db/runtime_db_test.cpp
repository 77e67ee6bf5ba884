// The watcher runtime against the real server and real repositories: the batch application and its
// events, a vanished folder as one notice, the start-up reconcile after offline changes, and a
// watched workspace following ordinary shell commands, then catching up after a restart.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "core/hash.hpp"
#include "identity/identity.hpp"
#include "pipeline_fixture.hpp"
#include "watcher/batch_events.hpp"
#include "watcher/pull_landing.hpp"
#include "watcher/reconcile.hpp"
#include "watcher/workspace_watch.hpp"

namespace halvo::watcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Events {
    std::mutex mu;
    std::vector<std::pair<std::string, std::string>> seen;
    EmitFn emitter() {
        return [this](const std::string& e, const std::string& p) {
            std::lock_guard lk(mu);
            seen.emplace_back(e, p);
        };
    }
    std::vector<std::pair<std::string, std::string>> take() {
        std::lock_guard lk(mu);
        return std::exchange(seen, {});
    }
};

class Runtime : public test::PipelineFixture {
  protected:
    std::pair<std::string, std::string> ev(const std::string& name, const Uuid& space,
                                           const std::string& rel) {
        return {name, file_event_payload(space, rel)};
    }
    std::set<std::string> paths_of(const Uuid& space) {
        std::set<std::string> out;
        for (const auto& [rel, row] : rows(space)) out.insert(rel);
        return out;
    }
    // Waits (bounded, never a timing assertion) until the Space's rows are exactly these paths.
    bool rows_become(const Uuid& space, const std::set<std::string>& want) {
        auto limit = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < limit) {
            if (paths_of(space) == want) return true;
            std::this_thread::yield();
        }
        ADD_FAILURE() << "rows stayed different from the expected paths";
        return false;
    }
    void sh(const std::string& cmd) { test::run("cd " + test::quoted(root()) + " && " + cmd); }
    ReconcileContext reconcile_ctx(EmitFn emit, SweepHooks sweeps = {}) {
        return ReconcileContext{ctx(), workspace, std::move(emit), std::move(sweeps), {}};
    }
};

TEST_F(Runtime, BatchAnnouncesRemovalsBeforeChangesAndRechecksSchemas) {
    auto space = add_space("wiki");
    write("wiki/a.md", "alpha\n");
    write("wiki/.agents/skills/x/SKILL.md", "---\nname: x\n---\nskill\n");
    index({"wiki/a.md", "wiki/.agents/skills/x/SKILL.md"});
    fs::remove(root() / "wiki/a.md");
    fs::remove(root() / "wiki/.agents/skills/x/SKILL.md");
    write("wiki/b.md", "bee\n");
    write("wiki/Tasks/_collection.yaml", "name: Tasks\n");
    write("wiki/_collection.yaml", "name: Top\n");
    write("wiki/.env", "SECRET=1\n");
    write("wiki/.env.local", "SECRET=2\n");
    Events events;
    std::vector<std::pair<Uuid, std::string>> rechecked;
    SweepHooks hooks;
    hooks.revalidate_collection = [&](const db::Pool&, const std::string& folder, const Uuid& id) {
        rechecked.emplace_back(id, folder);
    };
    auto again = process_event_batch({{"wiki/a.md", true},
                                      {"wiki/.agents/skills/x/SKILL.md", true},
                                      {"wiki/b.md", false},
                                      {"wiki/Tasks/_collection.yaml", false},
                                      {"wiki/_collection.yaml", false},
                                      {"wiki/.env", false},
                                      {"wiki/.env.local", false}},
                                     ctx(), workspace, author, events.emitter(), hooks);
    EXPECT_TRUE(again.empty());
    auto seen = events.take();
    const std::vector<std::pair<std::string, std::string>> head = {
        ev("file-changed", space.id, ".agents/skills/x/SKILL.md"),
        ev("doc-deleted", space.id, ".agents/skills/x/SKILL.md"),
        ev("file-changed", space.id, "a.md"),
        ev("doc-deleted", space.id, "a.md"),
        {"capabilities://changed", "null"},
        ev("file-changed", space.id, "Tasks/_collection.yaml"),
        ev("file-changed", space.id, "_collection.yaml"),
        ev("file-changed", space.id, "b.md"),
    };
    ASSERT_GE(seen.size(), head.size());
    EXPECT_EQ(std::vector(seen.begin(), seen.begin() + head.size()), head);
    // Two local-only files of one Space: one announcement with the Space's count.
    std::size_t local = 0;
    for (const auto& [name, payload] : seen)
        if (name == "local-only-changed") {
            ++local;
            EXPECT_EQ(payload,
                      "{\"project_id\":\"" + space.id.hyphenated() + "\",\"local_only\":2}");
        }
    EXPECT_EQ(local, 1u);
    EXPECT_EQ(rechecked, (std::vector<std::pair<Uuid, std::string>>{{space.id, "Tasks"}}));
    EXPECT_EQ(paths_of(space.id),
              (std::set<std::string>{".env", ".env.local", "Tasks/_collection.yaml",
                                     "_collection.yaml", "b.md"}));
    EXPECT_EQ(log("wiki")[1], "halvo: delete 2 files");
    git("wiki", "fsck --strict");
}

TEST_F(Runtime, AVanishedFolderIsOneNoticeForEveryFileUnderIt) {
    auto space = add_space("wiki");
    write("wiki/notes/a.md", "a\n");
    write("wiki/notes/sub/b.md", "b\n");
    write("wiki/notes-other.md", "c\n");
    index({"wiki/notes/a.md", "wiki/notes/sub/b.md", "wiki/notes-other.md"});
    fs::remove_all(root() / "wiki/notes");
    Events events;
    // A whole Space folder reported gone is not a delete.
    process_event_batch({{"wiki/notes", true}, {"wiki", true}}, ctx(), workspace, author,
                        events.emitter(), {});
    EXPECT_EQ(paths_of(space.id), (std::set<std::string>{"notes-other.md"}));
    EXPECT_EQ(tracked("wiki"), (std::vector<std::string>{"notes-other.md"}));
    EXPECT_EQ(log("wiki").front(), "halvo: delete 2 files");
    EXPECT_EQ(events.take().size(), 4u);
}

TEST_F(Runtime, ReconcileCatchesUpWithChangesMadeWhileClosed) {
    identity::get_or_create_identity(pool(), "Ada", "ada@example.com");
    auto space = add_space("wiki");
    auto referenced =
        pool()
            .query_one(
                "insert into projects (workspace_id, name, slug, mode) values ($1, 'ref', 'ref', "
                "'referenced') returning id",
                {workspace.id})
            .uuid("id");
    write("ref/x.md", "not swept\n");
    write("wiki/a.md", "a\n");
    write("wiki/b.md", "b\n");
    index({"wiki/a.md", "wiki/b.md"});
    // While closed: a removed, b edited, c and a skill added.
    fs::remove(root() / "wiki/a.md");
    write("wiki/b.md", "b edited\n");
    write("wiki/c.md", "c\n");
    write("wiki/.agents/skills/s/SKILL.md", "skill\n");
    write("wiki/.agents/skills/t/SKILL.md", "skill\n");
    Events events;
    startup_reconcile(reconcile_ctx(events.emitter()));
    EXPECT_EQ(events.take(), (std::vector<std::pair<std::string, std::string>>{
                                 ev("file-changed", space.id, "a.md"),
                                 ev("doc-deleted", space.id, "a.md"),
                                 ev("file-changed", space.id, ".agents/skills/s/SKILL.md"),
                                 ev("file-changed", space.id, ".agents/skills/t/SKILL.md"),
                                 ev("file-changed", space.id, "b.md"),
                                 ev("file-changed", space.id, "c.md"),
                                 {"capabilities://changed", "null"},
                             }));
    EXPECT_EQ(paths_of(space.id),
              (std::set<std::string>{".agents/skills/s/SKILL.md", ".agents/skills/t/SKILL.md",
                                     "b.md", "c.md"}));
    EXPECT_TRUE(rows(referenced).empty());
    // (New pages are stamped with an id on their way in: the row holds the file as it is now.)
    const auto b_now = test::read_text(root() / "wiki/b.md");
    EXPECT_NE(b_now.find("b edited"), std::string::npos);
    EXPECT_EQ(std::get<0>(rows(space.id).at("b.md")), hash::sha256_hex(b_now));
    git("wiki", "fsck --strict");
    // Nothing changed since: a second run announces nothing.
    startup_reconcile(reconcile_ctx(events.emitter()));
    EXPECT_TRUE(events.take().empty());
}

TEST_F(Runtime, AWatchedWorkspaceFollowsShellCommandsAndARestartCatchesUp) {
    identity::get_or_create_identity(pool(), "Ada", "ada@example.com");
    auto space = add_space("wiki");
    Events events;
    CoalescerHooks hooks;
    hooks.clock = &system_clock();
    hooks.apply_batch = [&](const ChangeBatch& batch) {
        return process_event_batch(batch, ctx(), workspace, author, events.emitter(), {});
    };
    std::atomic<int> reconciles = 0;
    hooks.spawn_reconcile = [&] { ++reconciles; };
    auto watch = start_workspace_watch(workspace, hooks);

    sh("echo one > wiki/new.md");
    ASSERT_TRUE(rows_become(space.id, {"new.md"}));
    sh("echo two >> wiki/new.md");
    auto on_disk = [&] { return hash::sha256_hex(test::read_text(root() / "wiki/new.md")); };
    auto limit = std::chrono::steady_clock::now() + 30s;
    while (std::get<0>(rows(space.id).at("new.md")) != on_disk() &&
           std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    EXPECT_EQ(std::get<0>(rows(space.id).at("new.md")), on_disk());
    EXPECT_NE(test::read_text(root() / "wiki/new.md").find("two"), std::string::npos);
    sh("mv wiki/new.md wiki/renamed.md");
    ASSERT_TRUE(rows_become(space.id, {"renamed.md"}));
    sh("mkdir -p wiki/dir/sub && echo z > wiki/dir/sub/f.md && echo y > wiki/dir/g.md");
    ASSERT_TRUE(rows_become(space.id, {"renamed.md", "dir/sub/f.md", "dir/g.md"}));
    sh("mv wiki/dir wiki/moved");
    ASSERT_TRUE(rows_become(space.id, {"renamed.md", "moved/sub/f.md", "moved/g.md"}));
    sh("echo w > wiki/moved/sub/later.md");
    ASSERT_TRUE(rows_become(space.id,
                            {"renamed.md", "moved/sub/f.md", "moved/g.md", "moved/sub/later.md"}));
    sh("mkdir -p wiki/node_modules/x && echo n > wiki/node_modules/x/i.md");
    sh("rm -rf wiki/moved");
    ASSERT_TRUE(rows_become(space.id, {"renamed.md"}));
    EXPECT_EQ(tracked("wiki"), (std::vector<std::string>{"renamed.md"}));
    git("wiki", "fsck --strict");

    // Closed; changes meanwhile; the next start's reconcile brings the index in line.
    watch.reset();
    sh("rm wiki/renamed.md && echo back > wiki/offline.md");
    startup_reconcile(reconcile_ctx(events.emitter()));
    EXPECT_EQ(paths_of(space.id), (std::set<std::string>{"offline.md"}));
    EXPECT_EQ(tracked("wiki"), (std::vector<std::string>{"offline.md"}));
    EXPECT_EQ(reconciles.load(), 0);
}

// While a pull is landing in a Space, its indexed files that are not on disk yet are arriving:
// the delete converge removes and commits nothing until the landing is over.
TEST_F(Runtime, TheDeleteConvergeWaitsWhileAPullIsLanding) {
    identity::get_or_create_identity(pool(), "Ada", "ada@example.com");
    auto space = add_space("wiki");
    auto other = add_space("other");
    write("wiki/a.md", "alpha\n");
    write("other/b.md", "bee\n");
    index({"wiki/a.md", "other/b.md"});
    fs::remove(root() / "wiki/a.md");
    fs::remove(root() / "other/b.md");
    const auto commits = log("wiki").size();
    {
        PullLandingMark landing(space.id);
        PullLandingMark again(space.id);
        EXPECT_TRUE(converge_deleted_files(reconcile_ctx({}), space).empty());
        // Another Space is not held back by this one's landing.
        EXPECT_EQ(converge_deleted_files(reconcile_ctx({}), other),
                  (std::vector<std::string>{"b.md"}));
    }
    EXPECT_EQ(paths_of(space.id), (std::set<std::string>{"a.md"}));
    EXPECT_EQ(log("wiki").size(), commits);
    EXPECT_FALSE(pull_is_landing(space.id));
    EXPECT_EQ(converge_deleted_files(reconcile_ctx({}), space), (std::vector<std::string>{"a.md"}));
    EXPECT_TRUE(paths_of(space.id).empty());
}

}  // namespace
}  // namespace halvo::watcher
