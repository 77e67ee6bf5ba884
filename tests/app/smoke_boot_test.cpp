// End-to-end smoke-test boots of the real executable: fresh and warm data directories, a second
// launch against a running primary, and the headless and desktop shells.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <thread>

#include "core/text.hpp"
#include "platform/proc.hpp"
#include "platform/process.hpp"
#include "support/test_support.hpp"

using namespace halvo;
using namespace std::chrono_literals;

namespace {

struct Run {
    int status;
    std::string err;
};

platform::ChildSpec smoke_spec(const std::filesystem::path& dir, bool headless) {
    platform::ChildSpec spec;
    spec.program = HALVO_BINARY;
    spec.env = {{"KADDIS_SMOKE_BOOT", "1"},
                {"KADDIS_SMOKE_DIR", dir.string()},
                {"KADDIS_SMOKE_OUT", (dir / "result.txt").string()},
                {"XDG_CACHE_HOME", (dir / "cache").string()},
                {"NO_AT_BRIDGE", "1"}};
    if (headless) {
        spec.env["DISPLAY"] = std::nullopt;
        spec.env["WAYLAND_DISPLAY"] = std::nullopt;
    }
    return spec;
}

Run smoke(const std::filesystem::path& dir, bool headless) {
    auto out = platform::run(smoke_spec(dir, headless), 200s);
    return {out.status, out.err};
}

// Inode and status-change time: a file written again (even with its old modification time) differs.
std::pair<ino_t, long> change_time(const std::filesystem::path& p) {
    struct stat st{};
    if (::stat(p.c_str(), &st) != 0) return {0, 0};
    return {st.st_ino, st.st_ctim.tv_sec * 1'000'000'000L + st.st_ctim.tv_nsec};
}

// Processes whose command line names this directory (servers left behind).
std::vector<pid_t> leftovers(const std::filesystem::path& dir) {
    std::vector<pid_t> out;
    for (auto& p : platform::list_processes())
        if (p.command_line.find(dir.string()) != std::string::npos) out.push_back(p.pid);
    return out;
}

const char* kOk = "KADDIS_SMOKE_BOOT: OK \u2014 embedded Postgres up, migrations applied, main window served the bundle\n";

}  // namespace

TEST(SmokeBoot, FreshThenWarmHeadlessBootLeavesNoServerBehind) {
    test::TempDir dir("halvo-smoke");
    auto first = smoke(dir.path(), true);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(test::read_text(dir / "result.txt"), kOk);
    EXPECT_NE(first.err.find("halvo: single-instance plugin disabled"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir / "app-data" / "pgdata" / "PG_VERSION"));
    EXPECT_TRUE(leftovers(dir.path()).empty());

    // The second run reuses the installed server and the cluster: neither is written again.
    auto server_binary = dir / "app-data" / "pg" / "18.4.0" / "bin" / "postgres";
    auto cluster_file = dir / "app-data" / "pgdata" / "PG_VERSION";
    auto installed_at = change_time(server_binary);
    auto initialised_at = change_time(cluster_file);
    auto second = smoke(dir.path(), true);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(test::read_text(dir / "result.txt"), kOk);
    EXPECT_EQ(change_time(server_binary), installed_at);
    EXPECT_EQ(change_time(cluster_file), initialised_at);
    EXPECT_TRUE(leftovers(dir.path()).empty());
}

TEST(SmokeBoot, SecondLaunchReportsSecondaryWithoutTouchingTheDatabase) {
    test::TempDir dir("halvo-smoke2");
    auto spec = smoke_spec(dir.path(), true);
    spec.env["KADDIS_SMOKE_HOLD_MS"] = "60000";
    spec.err = platform::Stdio::null;
    auto primary = platform::spawn(spec);
    // Wait for the primary's OK line.
    for (int i = 0; i < 1200 && test::read_text(dir / "result.txt") != kOk; ++i) std::this_thread::sleep_for(100ms);
    ASSERT_EQ(test::read_text(dir / "result.txt"), kOk);
    auto second = smoke(dir.path(), true);
    EXPECT_EQ(second.status, 0);
    EXPECT_NE(second.err.find("KADDIS_SMOKE_SECONDARY: OK \u2014 lock held by the primary"), std::string::npos);
    EXPECT_EQ(test::read_text(dir / "result.txt"), "KADDIS_SMOKE_SECONDARY: OK\n");
    primary.signal(SIGTERM);
    primary.wait_for(20s);
    if (!primary.exited()) primary.signal(SIGKILL, true);
    primary.wait();
    for (int i = 0; i < 100 && !leftovers(dir.path()).empty(); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(leftovers(dir.path()).empty());
}

TEST(SmokeBoot, DesktopShellServesTheMainWindow) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    test::TempDir dir("halvo-smoke-gtk");
    auto run = smoke(dir.path(), false);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::read_text(dir / "result.txt"), kOk);
    EXPECT_TRUE(leftovers(dir.path()).empty());
}

TEST(SmokeBoot, LocalDatabaseFailureReportsFailExitsOneAndKeepsTheData) {
    test::TempDir dir("halvo-smoke-fail");
    // A data directory written by another major version: refused before anything touches it.
    test::write_text(dir / "app-data" / "pgdata" / "PG_VERSION", "17\n");
    test::write_text(dir / "app-data" / "pgdata" / "user-data", "keep me");
    auto run = smoke(dir.path(), true);
    EXPECT_EQ(run.status, 1) << run.err;
    auto result = test::read_text(dir / "result.txt");
    EXPECT_EQ(result.rfind("KADDIS_SMOKE_BOOT: FAIL \u2014 Kaddis could not open the local database.", 0), 0u) << result;
    EXPECT_NE(result.find("created by Postgres 17 and this build ships Postgres 18"), std::string::npos);
    EXPECT_NE(run.err.find("halvo: FATAL: Kaddis could not open the local database."), std::string::npos);
    EXPECT_EQ(test::read_text(dir / "app-data" / "pgdata" / "user-data"), "keep me");
    EXPECT_EQ(test::read_text(dir / "app-data" / "pgdata" / "PG_VERSION"), "17\n");
    EXPECT_NE(test::read_text(dir / "app-data" / "logs" / "boot-failure.log").find("Kaddis could not open the local database."),
              std::string::npos);
    EXPECT_TRUE(leftovers(dir.path()).empty());
}
