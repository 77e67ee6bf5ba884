// Every timing rule of the coalescer on the injected clock: the quiet period, the batch deadline,
// the gone rules of one burst, the loss reconcile's quiet period and cap, the retry limit and the
// last batch at close. The loop's turns are followed through the clock's count of sleeps begun.
#include <gtest/gtest.h>

#include <deque>
#include <thread>

#include "core/clock.hpp"
#include "support/test_support.hpp"
#include "watcher/coalescer.hpp"
#include "watcher/single_flight.hpp"

namespace halvo::watcher {
namespace {
using namespace std::chrono_literals;

class Harness {
  public:
    Harness() {
        hooks.clock = &clock;
        hooks.root = dir.path();
        hooks.workspace_id = Uuid::v4();
        hooks.apply_batch = [this](const ChangeBatch& b) {
            std::lock_guard lk(mu);
            batches.push_back({b, clock.monotonic()});
            if (script.empty()) return std::vector<std::string>{};
            auto r = script.front();
            script.pop_front();
            return r;
        };
        hooks.spawn_reconcile = [this] {
            std::lock_guard lk(mu);
            reconciles.push_back(clock.monotonic());
        };
        start = clock.monotonic();
        loop = std::thread([this] { run_coalescer(hooks, channel); });
        next_turn();
    }
    ~Harness() { close(); }

    // Waits until the loop has begun its next wait (it handled what came before).
    void next_turn() { ASSERT_TRUE(clock.wait_for_sleeps_started(++sleeps)); }
    void send(WatchMessage m) {
        channel.send(std::move(m));
        next_turn();
    }
    void change(const std::string& path, bool gone = false) {
        send(WatchMessage::changed(path, gone));
    }
    // Moves the clock without any deadline passing.
    void idle(std::chrono::nanoseconds d) { clock.advance(d); }
    // Moves the clock past a deadline and waits until the loop handled it.
    void fire(std::chrono::nanoseconds d) {
        clock.advance(d);
        next_turn();
    }
    void close() {
        if (!loop.joinable()) return;
        channel.close_sender();
        loop.join();
    }
    std::size_t batch_count() {
        std::lock_guard lk(mu);
        return batches.size();
    }
    std::chrono::nanoseconds since_start(Clock::MonoTime t) const { return t - start; }

    test::TempDir dir{"halvo-coalescer"};
    ManualClock clock;
    CoalescerHooks hooks;
    WatchChannel channel;
    std::mutex mu;
    struct Applied {
        ChangeBatch batch;
        Clock::MonoTime at;
    };
    std::vector<Applied> batches;
    std::deque<std::vector<std::string>> script;
    std::vector<Clock::MonoTime> reconciles;
    Clock::MonoTime start;
    std::uint64_t sleeps = 0;
    std::thread loop;
};

TEST(Coalescer, ThreeSavesBecomeOneBatchAQuietPeriodAfterTheLast) {
    Harness h;
    h.change("wiki/a.md");
    h.idle(50ms);
    h.change("wiki/a.md");
    h.idle(50ms);
    h.change("wiki/a.md");
    h.idle(149ms);
    EXPECT_EQ(h.batch_count(), 0u);
    h.fire(1ms);
    ASSERT_EQ(h.batch_count(), 1u);
    EXPECT_EQ(h.batches[0].batch, (ChangeBatch{{"wiki/a.md", false}}));
    EXPECT_EQ(h.since_start(h.batches[0].at), 250ms);
}

TEST(Coalescer, ASteadyStreamIsCutOneSecondAfterItsFirstPath) {
    Harness h;
    for (int i = 0; i < 10; ++i) {
        h.change("wiki/busy.md");
        if (i < 9) h.idle(100ms);
    }
    EXPECT_EQ(h.batch_count(), 0u);
    h.fire(100ms);
    ASSERT_EQ(h.batch_count(), 1u);
    EXPECT_EQ(h.since_start(h.batches[0].at), 1000ms);
}

TEST(Coalescer, GoneRulesOfOneBurst) {
    Harness h;
    // A create after a removal counts only when the file exists under exactly that name; a name
    // stored decomposed on disk matches its composed spelling.
    test::write_text(h.dir / "back.md", "x");
    test::write_text(h.dir / "cafe\xCC\x81.md", "x");
    struct Case {
        std::string path;
        std::vector<bool> gone;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"back.md", {true, false}, false},        {"missing.md", {true, false}, true},
        {"caf\xC3\xA9.md", {true, false}, false}, {"made-then-removed.md", {false, true}, true},
        {"changed.md", {false, false}, false},
    };
    for (const auto& c : cases)
        for (bool g : c.gone) h.change(c.path, g);
    h.fire(150ms);
    ASSERT_EQ(h.batch_count(), 1u);
    for (const auto& c : cases) EXPECT_EQ(h.batches[0].batch.at(c.path), c.expected) << c.path;
}

TEST(Coalescer, LossReconcileWaitsTwoSecondsOfQuiet) {
    Harness h;
    h.send(WatchMessage::lost("rescan advisory"));
    h.idle(1s);
    h.send(WatchMessage::lost("error delivery"));
    h.idle(1999ms);
    EXPECT_TRUE(h.reconciles.empty());
    h.fire(1ms);
    ASSERT_EQ(h.reconciles.size(), 1u);
    EXPECT_EQ(h.since_start(h.reconciles[0]), 3s);
    // The deadlines are cleared: nothing follows without a new report.
    h.idle(60s);
    EXPECT_EQ(h.reconciles.size(), 1u);
}

TEST(Coalescer, EndlessLossReportsReconcileThirtySecondsAfterTheFirst) {
    Harness h;
    for (int i = 0; i < 30; ++i) {
        h.send(WatchMessage::lost("rescan advisory"));
        if (i < 29) h.idle(1s);
    }
    EXPECT_TRUE(h.reconciles.empty());
    h.fire(1s);
    ASSERT_EQ(h.reconciles.size(), 1u);
    EXPECT_EQ(h.since_start(h.reconciles[0]), 30s);
    EXPECT_EQ(h.batch_count(), 0u);
}

TEST(Coalescer, StillChangingPathsAreRetriedTwentyTimesThenDropped) {
    Harness h;
    for (int i = 0; i < 30; ++i) h.script.push_back({"wiki/log.md"});
    h.change("wiki/log.md");
    for (int i = 0; i < 21; ++i) h.fire(150ms);
    EXPECT_EQ(h.batch_count(), 21u);
    h.idle(10s);
    EXPECT_EQ(h.batch_count(), 21u);
}

TEST(Coalescer, APathThatSettlesStartsCountingAgain) {
    Harness h;
    for (int i = 0; i < 10; ++i) h.script.push_back({"wiki/log.md"});
    h.script.push_back({});
    for (int i = 0; i < 30; ++i) h.script.push_back({"wiki/log.md"});
    h.change("wiki/log.md");
    for (int i = 0; i < 11; ++i) h.fire(150ms);
    EXPECT_EQ(h.batch_count(), 11u);
    h.change("wiki/log.md");
    for (int i = 0; i < 21; ++i) h.fire(150ms);
    EXPECT_EQ(h.batch_count(), 32u);
    h.idle(10s);
    EXPECT_EQ(h.batch_count(), 32u);
}

TEST(Coalescer, ClosingAppliesThePendingPathsOnceAndDropsAPendingReconcile) {
    Harness h;
    h.send(WatchMessage::lost("error delivery"));
    h.change("wiki/a.md");
    h.change("wiki/b.md", true);
    h.close();
    ASSERT_EQ(h.batch_count(), 1u);
    EXPECT_EQ(h.batches[0].batch, (ChangeBatch{{"wiki/a.md", false}, {"wiki/b.md", true}}));
    EXPECT_TRUE(h.reconciles.empty());
}

}  // namespace
}  // namespace halvo::watcher

namespace halvo::watcher {
namespace {

TEST(SingleFlight, RequestsDuringARunFoldIntoOneMoreRun) {
    SingleFlight flight;
    const Uuid ws = Uuid::v4(), other = Uuid::v4();
    int runs = 0;
    bool nested_ran = true;
    EXPECT_TRUE(flight.run(ws, [&] {
        ++runs;
        if (runs == 1) {
            // Two requests while the first run is going: one more run follows, not two, and
            // another workspace is not held up.
            nested_ran = flight.run(ws, [&] { ++runs; });
            flight.run(ws, [&] { ++runs; });
            int others = 0;
            EXPECT_TRUE(flight.run(other, [&] { ++others; }));
            EXPECT_EQ(others, 1);
        }
    }));
    EXPECT_FALSE(nested_ran);
    EXPECT_EQ(runs, 2);
    // A run that throws frees the key.
    EXPECT_THROW(flight.run(ws, [] { throw std::runtime_error("x"); }), std::runtime_error);
    EXPECT_TRUE(flight.run(ws, [&] { ++runs; }));
    EXPECT_EQ(runs, 3);
}

}  // namespace
}  // namespace halvo::watcher
