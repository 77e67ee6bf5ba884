// The stale lock-file sweep and the pause between start attempts, without a server.
// Also the job tie against a plain child process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include "core/error.hpp"
#include "core/text.hpp"
#include "db/job.hpp"
#include "db/probes.hpp"
#include "db/sweep.hpp"
#include "platform/process.hpp"
#include "support/test_support.hpp"

using namespace halvo;
using namespace std::chrono_literals;

TEST(DbSweep, StaleLockFileIsRemovedAndOtherProgramsSpared) {
    test::TempDir dir;
    test::ScopedEnv env{{"XDG_DATA_HOME", (dir / "xdg").string()}};
    for (std::string first_line : {std::to_string(::getpid()), std::string("2147483647")}) {
        test::write_text(dir / "postmaster.pid", first_line + "\n/data\n");
        db::stop_orphan_postmaster(dir.path());
        EXPECT_FALSE(std::filesystem::exists(dir / "postmaster.pid")) << first_line;
    }
    // An empty or damaged lock file names no server: the server would refuse to start over it.
    testing::internal::CaptureStderr();
    for (std::string content : {"", "12ab\n", "\x01\x02garbage"}) {
        test::write_text(dir / "postmaster.pid", content);
        db::stop_orphan_postmaster(dir.path());
        EXPECT_FALSE(std::filesystem::exists(dir / "postmaster.pid")) << content;
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "halvo: removed an empty or damaged postmaster.pid"),
              std::string::npos);
}

// A program with the server's image name that serves another directory (another instance's server,
// or a reused pid) is never signalled: only its lock-file entry here goes.
TEST(DbSweep, ServerOfAnotherDataDirectoryIsSpared) {
    test::TempDir dir;
    test::ScopedEnv env{{"XDG_DATA_HOME", (dir / "xdg").string()}};
    auto ours = dir / "pgdata";
    auto theirs = dir / "other" / "pgdata";
    std::filesystem::create_directories(ours);
    std::filesystem::create_directories(theirs);
    auto fake = dir / "postgres";
    std::filesystem::copy_file("/bin/sleep", fake);
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    platform::ChildSpec spec;
    spec.program = fake;
    spec.args = {"30"};
    spec.cwd = theirs;
    auto other = platform::spawn(spec);
    ASSERT_TRUE(db::pid_is_live_postgres(other.pid()));
    EXPECT_FALSE(db::pid_serves_data_dir(other.pid(), ours));
    EXPECT_TRUE(db::pid_serves_data_dir(other.pid(), theirs));
    test::write_text(ours / "postmaster.pid", std::to_string(other.pid()) + "\n" + ours.string());
    testing::internal::CaptureStderr();
    db::stop_orphan_postmaster(ours);
    db::sweep_orphan_postgres(ours);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(std::filesystem::exists(ours / "postmaster.pid"));
    EXPECT_TRUE(db::pid_is_alive(other.pid()));
    EXPECT_FALSE(other.try_wait());
    other.signal(SIGKILL);
    other.wait();
}

TEST(DbSweep, PauseBeforeRetryReportsTheChainAndWaits) {
    test::TempDir dir;
    test::ScopedEnv env{{"XDG_DATA_HOME", (dir / "xdg").string()}};
    std::vector<std::chrono::milliseconds> slept;
    auto sleep = [&](std::chrono::milliseconds d) { slept.push_back(d); };
    Error e = Error("root cause").context("outer step");
    testing::internal::CaptureStderr();
    db::pause_before_retry("start", e, dir / "pgdata", 1, sleep);
    db::pause_before_retry("setup", e, dir / "pgdata", 2, sleep);
    std::string err;
    for (auto& line : text::split(testing::internal::GetCapturedStderr(), '\n'))
        if (line.rfind("halvo: ", 0) == 0) err += line + "\n";
    EXPECT_EQ(slept, (std::vector<std::chrono::milliseconds>{2000ms, 5000ms}));
    EXPECT_EQ(
        err,
        "halvo: embedded Postgres start failed (attempt 1/3): outer step: root cause; retrying\n"
        "halvo: embedded Postgres setup failed (attempt 2/3): outer step: root cause; retrying\n");
}

TEST(DbJob, TieChecksTheSpawnedChildAndDroppingTheHandleEndsIt) {
    test::TempDir dir;
    platform::ChildSpec spec;
    spec.program = "/bin/sleep";
    spec.args = {"30"};
    auto child = platform::spawn(spec);
    // No postmaster.pid: nothing to tie.
    EXPECT_FALSE(db::tie_postgres_to_job(dir.path(), child.id()));
    test::write_text(dir / "postmaster.pid", std::to_string(child.pid()) + "\n");
    // The pid must be the child we spawned, started when we started it.
    auto other = child.id();
    other.start_ticks += 1;
    EXPECT_FALSE(db::tie_postgres_to_job(dir.path(), other));
    EXPECT_FALSE(db::tie_postgres_to_job(dir.path(), std::nullopt));
    EXPECT_TRUE(db::pid_is_alive(child.pid()));
    {
        auto job = db::tie_postgres_to_job(dir.path(), child.id());
        ASSERT_TRUE(job);
    }
    EXPECT_TRUE(child.wait_for(5s).has_value());
}
