// The workspace watch's notice filter and its coalescer slot: ignored names below a Space folder
// only, paths outside the root, the gone test of renames, losses, and the restart of a dead
// coalescer that keeps the message and schedules a reconcile.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "core/clock.hpp"
#include "support/test_support.hpp"
#include "watcher/registry.hpp"
#include "watcher/workspace_watch.hpp"

namespace halvo::watcher {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = platform::FsEvent::Kind;

class Filter : public ::testing::Test {
  protected:
    void SetUp() override {
        ctx.root = dir.path() / "ws";
        fs::create_directories(ctx.root / "wiki");
        ctx.workspace.id = Uuid::v4();
        ctx.slot.tx = channel;
    }
    void notice(Kind kind, std::vector<std::string> rels, bool folder = false) {
        platform::FsEvent ev;
        ev.kind = kind;
        ev.folder = folder;
        for (auto& r : rels) ev.paths.push_back(ctx.root / r);
        on_fs_event(ctx, {ev, std::nullopt});
    }
    std::vector<WatchMessage> drain() {
        std::vector<WatchMessage> out;
        while (auto m = channel->try_recv()) out.push_back(*m);
        return out;
    }
    test::TempDir dir{"halvo-watch-filter"};
    WatchContext ctx;
    std::shared_ptr<WatchChannel> channel = std::make_shared<WatchChannel>();
};

TEST_F(Filter, IgnoredNamesBelowASpaceFolderQueueNothing) {
    notice(Kind::Create,
           {"wiki/node_modules/x/a.js", "wiki/deep/.git/HEAD", "wiki/__pycache__/m.pyc",
            "wiki/n/.DS_Store", "wiki/Node_Modules/a.md", "wiki/ok.md"});
    EXPECT_EQ(drain(),
              (std::vector<WatchMessage>{WatchMessage::changed("wiki/Node_Modules/a.md", false),
                                         WatchMessage::changed("wiki/ok.md", false)}));
    // Names above the Space folders are not tested: a workspace kept under ".cache" is watched.
    ctx.root = dir.path() / ".cache" / "ws";
    fs::create_directories(ctx.root / "wiki");
    notice(Kind::Modify, {"wiki/a.md"});
    EXPECT_EQ(drain(), (std::vector<WatchMessage>{WatchMessage::changed("wiki/a.md", false)}));
}

TEST_F(Filter, PathsOutsideTheRootAndPythonEnvironmentsAreSkipped) {
    platform::FsEvent ev;
    ev.kind = Kind::Create;
    ev.paths = {dir.path() / "elsewhere.md", dir.path() / "wsx" / "a.md"};
    on_fs_event(ctx, {ev, std::nullopt});
    fs::create_directories(ctx.root / "wiki/env");
    test::write_text(ctx.root / "wiki/env/pyvenv.cfg", "home = /usr\n");
    notice(Kind::Create, {"wiki/env/lib/site.py"});
    EXPECT_TRUE(drain().empty());
}

TEST_F(Filter, GoneFollowsTheKindAndForRenamesTheExactNameOnDisk) {
    test::write_text(ctx.root / "wiki/foo.md", "x");
    notice(Kind::Remove, {"wiki/a.md"});
    notice(Kind::RenameFrom, {"wiki/Foo.md"});
    notice(Kind::RenameTo, {"wiki/foo.md"});
    notice(Kind::Modify, {"wiki/gone-already.md"});
    // Decomposed on the wire, composed in the message.
    notice(Kind::Create, {"wiki/cafe\xCC\x81.md"});
    // A folder that appeared is walked by the watch itself; one that vanished is one message.
    notice(Kind::Create, {"wiki/newdir"}, true);
    notice(Kind::RenameFrom, {"wiki/olddir"}, true);
    EXPECT_EQ(drain(), (std::vector<WatchMessage>{
                           WatchMessage::changed("wiki/a.md", true),
                           WatchMessage::changed("wiki/Foo.md", true),
                           WatchMessage::changed("wiki/foo.md", false),
                           WatchMessage::changed("wiki/gone-already.md", false),
                           WatchMessage::changed("wiki/caf\xC3\xA9.md", false),
                           WatchMessage::changed("wiki/olddir", true),
                       }));
}

TEST_F(Filter, ErrorsAndRescansBecomeLosses) {
    on_fs_event(ctx, {std::nullopt, std::string("boom")});
    platform::FsEvent rescan;
    rescan.rescan = true;
    on_fs_event(ctx, {rescan, std::nullopt});
    EXPECT_EQ(drain(), (std::vector<WatchMessage>{WatchMessage::lost("error delivery"),
                                                  WatchMessage::lost("rescan advisory")}));
}

TEST_F(Filter, ADeadCoalescerIsRestartedWithTheMessageAndAReconcile) {
    ManualClock clock;
    std::mutex mu;
    std::vector<ChangeBatch> batches;
    int reconciles = 0;
    ctx.hooks.clock = &clock;
    ctx.hooks.root = ctx.root;
    ctx.hooks.apply_batch = [&](const ChangeBatch& b) {
        std::lock_guard lk(mu);
        batches.push_back(b);
        return std::vector<std::string>{};
    };
    ctx.hooks.spawn_reconcile = [&] {
        std::lock_guard lk(mu);
        ++reconciles;
    };
    channel->close_receiver();
    notice(Kind::Modify, {"wiki/a.md"});
    ASSERT_NE(ctx.slot.tx, channel);
    // The new task takes both messages, then sleeps towards the quiet deadline (a bounded wait
    // for that state, not a timing assertion).
    auto settled = [&] {
        auto limit = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < limit) {
            if (ctx.slot.tx->empty() && clock.sleepers() == 1) return true;
            std::this_thread::yield();
        }
        return false;
    };
    ASSERT_TRUE(settled());
    clock.advance(150ms);
    {
        auto limit = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < limit) {
            std::lock_guard lk(mu);
            if (!batches.empty()) break;
        }
    }
    ASSERT_TRUE(settled());
    clock.advance(2s);
    {
        auto limit = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < limit) {
            std::lock_guard lk(mu);
            if (reconciles > 0) break;
        }
    }
    {
        std::lock_guard lk(mu);
        EXPECT_EQ(batches, (std::vector<ChangeBatch>{{{"wiki/a.md", false}}}));
        EXPECT_EQ(reconciles, 1);
    }
    ctx.slot.tx->close_sender();
    ctx.slot.tx->wait_done();
}

TEST(WatchRegistry, ASecondStartLeavesExactlyOneRegisteredWatch) {
    test::TempDir dir("halvo-watch-registry");
    ManualClock clock;
    spaces::Workspace ws;
    ws.id = Uuid::v4();
    ws.root_path = dir.path().string();
    CoalescerHooks hooks;
    hooks.clock = &clock;
    hooks.apply_batch = [](const ChangeBatch&) { return std::vector<std::string>{}; };
    hooks.spawn_reconcile = [] {};
    WatcherRegistry registry;
    std::shared_ptr<WorkspaceWatch> first = start_workspace_watch(ws, hooks);
    std::shared_ptr<WorkspaceWatch> second = start_workspace_watch(ws, hooks);
    EXPECT_TRUE(registry.insert(ws.id, first));
    EXPECT_FALSE(registry.insert(ws.id, second));
    EXPECT_EQ(registry.watches.at(ws.id), first);
    ws.root_path = (dir.path() / "missing").string();
    EXPECT_ANY_THROW(start_workspace_watch(ws, hooks));
}

}  // namespace
}  // namespace halvo::watcher
