// The database supervisor against the real server, its ticks on a manual clock: a killed server
// restarted on the same port, a stopped (SIGSTOP) one detected as hung, a late answer, failing
// starts with a growing wait, no server to watch, exit during a restart; and the stop at exit.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <mutex>
#include <thread>

#include "db/db_test_support.hpp"
#include "db/local_index.hpp"
#include "db/supervisor.hpp"
#include "support/target_log_capture.hpp"
#include "platform/proc.hpp"

using namespace halvo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Counts the sleeps that begin, so a test knows when a tick's work has ended.
class CountingClock : public Clock {
  public:
    explicit CountingClock(ManualClock& m) : m_(m) {}
    SysTime now() const override { return m_.now(); }
    MonoTime monotonic() const override { return m_.monotonic(); }
    bool sleep_for(std::chrono::nanoseconds d, const CancellationToken& token) override {
        ++sleeps;
        return m_.sleep_for(d, token);
    }
    std::atomic<int> sleeps{0};

  private:
    ManualClock& m_;
};

class Supervisor : public ::testing::Test {
  protected:
    void SetUp() override {
        auto settings = test::server_settings_in(dir.path());
        auto server = std::make_unique<db::PgServer>(settings);
        server->setup();
        server->start();
        emb = std::make_shared<db::EmbeddedServer>();
        emb->url = server->url("postgres");
        emb->data_dir = settings.data_dir;
        *emb->job.lock() = db::tie_postgres_to_job(settings.data_dir, server->process());
        *emb->server.lock() = std::move(server);
    }
    void TearDown() override {
        stop_supervisor();
        if (emb) {
            auto s = emb->server.lock();
            if (*s) (*s)->stop(5s);
        }
    }

    void start_supervisor(bool with_server = true) {
        db::SupervisorContext ctx;
        auto e = with_server ? emb : nullptr;
        ctx.lookup = [e] { return e; };
        ctx.emit = [this](const std::string& ev) {
            std::lock_guard lk(mu);
            events.push_back(ev);
        };
        ctx.exiting = [this] { return exiting.load(); };
        ctx.clock = &counting;
        ctx.token = token;
        ctx.settings.probe_limit = 1s;
        ctx.settings.stop_limit = 2s;
        task = std::thread([ctx, this] {
            db::run_db_supervisor(ctx);
            done = true;
        });
    }
    void stop_supervisor() {
        exiting = true;
        token.cancel();
        if (task.joinable()) task.join();
    }
    // One tick: the supervisor must be asleep; advance and wait until its next sleep begins.
    bool tick(std::chrono::milliseconds d = 10s) {
        if (!clock.wait_for_sleepers(1, 30s)) return false;
        int n = counting.sleeps.load();
        clock.advance(d);
        for (int i = 0; i < 12000; ++i) {
            if (counting.sleeps.load() > n && clock.sleepers() == 1) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    std::vector<std::string> seen() {
        std::lock_guard lk(mu);
        return events;
    }
    pid_t postmaster() { return (*emb->server.lock())->process()->pid; }
    // Kills the postmaster and waits until it is gone, so the next probe cannot still reach it.
    void kill_postmaster() {
        auto pid = postmaster();
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        for (int i = 0; i < 3000 && platform::pid_is_alive(pid); ++i)
            std::this_thread::sleep_for(5ms);
        ASSERT_FALSE(platform::pid_is_alive(pid));
    }
    std::vector<std::string> signals() {
        std::vector<std::string> out;
        std::ifstream in(dir.path() / "xdg" / "ai.halvo.desktop" / "health-spill.jsonl");
        for (std::string line; std::getline(in, line);)
            if (line.find("db_restarted") != std::string::npos) out.push_back(line);
        return out;
    }
    bool answers() { return db::probe_local_index(emb->url, 2s); }
    std::uint16_t port() { return (*emb->server.lock())->settings().port; }

    test::TempDir dir{"halvo-supervisor"};
    test::ScopedEnv env{{"XDG_DATA_HOME", (dir.path() / "xdg").string()},
                        {"KADDIS_SMOKE_BOOT", std::nullopt}};
    std::shared_ptr<db::EmbeddedServer> emb;
    ManualClock clock;
    CountingClock counting{clock};
    CancellationToken token;
    std::atomic<bool> exiting{false}, done{false};
    std::thread task;
    std::mutex mu;
    std::vector<std::string> events;
};

TEST_F(Supervisor, KilledServerComesBackOnTheSamePort) {
    auto pool = db::open_background_pool(emb->url);
    auto before = port();
    test::TargetLogCapture diag("diag::halvo_lib::embedded_db");
    test::TargetLogCapture log("halvo_lib::embedded_db");
    start_supervisor();
    ASSERT_TRUE(tick());
    EXPECT_TRUE(seen().empty());

    kill_postmaster();
    ASSERT_TRUE(tick());  // one missed ping: nothing yet
    EXPECT_TRUE(seen().empty());
    EXPECT_TRUE(signals().empty());
    ASSERT_TRUE(tick());  // the second: restart
    EXPECT_EQ(seen(), (std::vector<std::string>{db::kLocalIndexDown, db::kLocalIndexUp}));
    ASSERT_EQ(signals().size(), 1u);
    EXPECT_NE(signals()[0].find(R"("detail":{"misses":2,"outcome":"restarted","reason":"dead"})"),
              std::string::npos)
        << signals()[0];
    EXPECT_TRUE(
        log.has("warning|local index unreachable (2 missed pings, postmaster dead); restarting the "
                "embedded "
                "Postgres"));
    EXPECT_TRUE(
        diag.has("info|embedded Postgres restarted on the same port (dead after 2 missed pings)"));
    EXPECT_EQ(port(), before);
    EXPECT_TRUE(answers());
    EXPECT_EQ(pool.query_one("select 1 as one").int64("one"), 1);  // the pools' URL keeps working
    pool.close();
}

TEST_F(Supervisor, StoppedServerIsHung) {
    test::TargetLogCapture log("halvo_lib::embedded_db");
    start_supervisor();
    auto pid = postmaster();
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    for (int i = 1; i <= 5; ++i) ASSERT_TRUE(tick());
    EXPECT_TRUE(seen().empty());
    for (int n = 2; n <= 5; ++n)
        EXPECT_TRUE(log.has("warning|local index not answering (" + std::to_string(n) +
                            " missed pings) but its postmaster is alive; holding off the restart"));
    ASSERT_TRUE(tick());  // the sixth: restart as hung
    EXPECT_EQ(seen(), (std::vector<std::string>{db::kLocalIndexDown, db::kLocalIndexUp}));
    ASSERT_EQ(signals().size(), 1u);
    EXPECT_NE(signals()[0].find(R"("misses":6,"outcome":"restarted","reason":"hung")"),
              std::string::npos);
    EXPECT_TRUE(answers());
    EXPECT_NE(postmaster(), pid);
}

TEST_F(Supervisor, LateAnswerNeedsNoRestart) {
    test::TargetLogCapture diag("diag::halvo_lib::embedded_db");
    start_supervisor();
    auto pid = postmaster();
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(tick());
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    ASSERT_TRUE(tick());
    EXPECT_TRUE(
        diag.has("info|local index answered again after 3 missed pings; no restart was needed"));
    EXPECT_TRUE(seen().empty());
    EXPECT_EQ(postmaster(), pid);
}

TEST_F(Supervisor, FailingStartsWaitLongerEachTime) {
    test::TargetLogCapture log("halvo_lib::embedded_db");
    start_supervisor();
    auto install = (*emb->server.lock())->install_dir();
    fs::rename(install / "bin", install / "bin.gone");
    kill_postmaster();
    ASSERT_TRUE(tick());
    ASSERT_TRUE(tick());  // first attempt fails
    ASSERT_EQ(signals().size(), 1u);
    for (auto [wait, misses] :
         std::vector<std::pair<int, int>>{{20, 3}, {40, 4}, {60, 5}, {60, 6}}) {
        ASSERT_TRUE(clock.wait_for_sleepers(1, 30s));
        clock.advance(std::chrono::seconds(wait - 1));
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(signals().size(), static_cast<std::size_t>(misses - 2))
            << "too early at " << wait;
        ASSERT_TRUE(tick(1s));
        auto all = signals();
        ASSERT_EQ(all.size(), static_cast<std::size_t>(misses - 1));
        EXPECT_NE(
            all.back().find("\"misses\":" + std::to_string(misses) + ",\"outcome\":\"failed\""),
            std::string::npos)
            << all.back();
    }
    EXPECT_EQ(seen(), std::vector<std::string>{db::kLocalIndexDown});
    EXPECT_TRUE(log.has_prefix("error|embedded Postgres restart failed (dead): "));
    // Once the server can start again, the next attempt brings it back.
    fs::rename(install / "bin.gone", install / "bin");
    ASSERT_TRUE(tick(60s));
    EXPECT_EQ(seen(), (std::vector<std::string>{db::kLocalIndexDown, db::kLocalIndexUp}));
    EXPECT_TRUE(answers());
}

TEST_F(Supervisor, NothingToWatchEndsAtTheFirstTick) {
    start_supervisor(false);
    ASSERT_TRUE(clock.wait_for_sleepers(1, 30s));
    clock.advance(10s);
    task.join();
    EXPECT_TRUE(seen().empty());
}

TEST_F(Supervisor, ExitDuringARestartLeavesTheServerToTheExitPath) {
    start_supervisor();
    kill_postmaster();
    ASSERT_TRUE(tick());
    {
        auto held = emb->server.lock();  // the exit path holds the lock
        ASSERT_TRUE(clock.wait_for_sleepers(1, 30s));
        clock.advance(10s);
        for (int i = 0; i < 6000 && seen().empty(); ++i) std::this_thread::sleep_for(5ms);
        ASSERT_EQ(seen(), std::vector<std::string>{db::kLocalIndexDown});
        exiting = true;
    }
    for (int i = 0; i < 6000 && !done; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(done);
    EXPECT_FALSE(answers());
    EXPECT_TRUE(signals().empty());
}

TEST_F(Supervisor, StopAtExitLogsItsOutcome) {
    test::TargetLogCapture log("halvo_lib::embedded_db");
    {
        auto held = emb->server.lock();  // a restart that outlasts the limit
        db::stop_embedded_postgres(emb, 1s);
    }
    EXPECT_TRUE(log.has(
        "warning|embedded Postgres stop timed out after 1s; the process exit takes it down"));
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(answers());  // the abandoned stop never ran
    db::stop_embedded_postgres(emb, 10s);
    EXPECT_TRUE(log.has_prefix("info|embedded Postgres stopped in "));
    EXPECT_FALSE(answers());
    EXPECT_EQ(test::postgres_processes_of(emb->data_dir), 0);
}

}  // namespace

namespace {

TEST(PostmasterCheck, OnlyARunningServerCounts) {
    test::TempDir dir("halvo-postmaster-check");
    EXPECT_TRUE(db::postmaster_gone(dir.path()));  // no postmaster.pid
    test::write_text(dir / "postmaster.pid", std::to_string(::getpid()) + "\n/data\n");
    EXPECT_TRUE(db::postmaster_gone(dir.path()));  // a live process that is not the server
    test::write_text(dir / "postmaster.pid", "not a pid\n");
    EXPECT_TRUE(db::postmaster_gone(dir.path()));
}

TEST_F(Supervisor, LiveServerIsNotGone) {
    EXPECT_FALSE(db::postmaster_gone(emb->data_dir));
    kill_postmaster();
    EXPECT_TRUE(db::postmaster_gone(emb->data_dir));  // its postmaster.pid names nothing alive
}

}  // namespace
