// The real executable under the treatment a tester gives it: termination signals, kill -9 at any
// moment of a first start, and a smoke boot that must not leave its state in the temporary folder.
#include <gtest/gtest.h>

#include <signal.h>

#include <thread>

#include "core/text.hpp"
#include "db/pool.hpp"
#include "platform/proc.hpp"
#include "platform/process.hpp"
#include "support/test_support.hpp"

using namespace halvo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const char* kOk =
    "KADDIS_SMOKE_BOOT: OK \u2014 embedded Postgres up, migrations applied, main window served the "
    "bundle\n";

platform::ChildSpec smoke_spec(const fs::path& dir) {
    platform::ChildSpec spec;
    spec.program = HALVO_BINARY;
    spec.env = {{"KADDIS_SMOKE_BOOT", "1"},
                {"KADDIS_SMOKE_DIR", dir.string()},
                {"KADDIS_SMOKE_OUT", (dir / "result.txt").string()},
                {"XDG_CACHE_HOME", (dir / "cache").string()},
                {"NO_AT_BRIDGE", "1"},
                {"DISPLAY", std::nullopt},
                {"WAYLAND_DISPLAY", std::nullopt}};
    spec.err = platform::Stdio::null;
    spec.out = platform::Stdio::null;
    return spec;
}

// A whole smoke boot; its exit status.
int boot(const fs::path& dir) {
    auto spec = smoke_spec(dir);
    spec.err = platform::Stdio::pipe;
    auto out = platform::run(spec, 200s);
    if (out.status != 0) ADD_FAILURE() << out.err;
    return out.status;
}

// Servers whose command line names this directory.
std::size_t leftovers(const fs::path& dir) {
    std::size_t n = 0;
    for (auto& p : platform::list_processes())
        if (p.command_line.find(dir.string()) != std::string::npos) ++n;
    return n;
}

void wait_for_no_leftovers(const fs::path& dir) {
    // A shutdown still under way after the exit (a stop dropped at its time limit on a loaded
    // machine) finishes on its own; this waits for it.
    for (int i = 0; i < 2400 && leftovers(dir) > 0; ++i) std::this_thread::sleep_for(50ms);
}

// A primary that stays up after its OK line, until the test ends it.
platform::Child held(const fs::path& dir) {
    fs::remove(dir / "result.txt");
    auto spec = smoke_spec(dir);
    spec.env["KADDIS_SMOKE_HOLD_MS"] = "120000";
    auto child = platform::spawn(spec);
    for (int i = 0; i < 1800 && !child.try_wait(); ++i) {
        if (fs::exists(dir / "result.txt") && test::read_text(dir / "result.txt") == kOk) break;
        std::this_thread::sleep_for(100ms);
    }
    return child;
}

// The superuser's connection to the running server of the smoke directory.
std::unique_ptr<db::Connection> admin(const fs::path& dir) {
    auto app = dir / "app-data";
    auto password = std::string(text::trim(test::read_text(app / "pgdata.password")));
    auto lines = text::split(test::read_text(app / "pgdata" / "postmaster.pid"), '\n');
    return db::Connection::open(
        "postgres://postgres:" + password + "@localhost:" + lines.at(3) + "/halvo",
        std::chrono::steady_clock::now() + 10s);
}

std::size_t count(const std::string& hay, const std::string& needle) {
    std::size_t n = 0;
    for (auto p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
    return n;
}

}  // namespace

// SIGTERM, SIGINT and SIGHUP are the ordinary exit: status 0, the server shut down cleanly, and a
// row committed just before the signal is there after the restart. So is a row committed just
// before a kill -9, since a commit is acknowledged only once it is durable.
TEST(ExitSignals, EachSignalExitsZeroWithACleanServerStopAndKeepsTheLastRow) {
    test::TempDir dir("halvo-signals");
    std::optional<std::string> last_row;
    int clean_stops = 0;
    struct Round {
        int sig;
        int status;
    };
    for (auto [sig, status] :
         {Round{SIGTERM, 0}, Round{SIGINT, 0}, Round{SIGHUP, 0}, Round{SIGKILL, 128 + SIGKILL}}) {
        auto app = held(dir.path());
        ASSERT_FALSE(app.exited()) << "the primary ended before its OK line";
        ASSERT_EQ(test::read_text(dir / "result.txt"), kOk);
        auto c = admin(dir.path());
        c->execute("CREATE TABLE IF NOT EXISTS signal_rows (v text)");
        if (last_row) {
            EXPECT_EQ(
                c->query_one("SELECT count(*) AS n FROM signal_rows WHERE v = $1", {*last_row})
                    .int64("n"),
                1)
                << *last_row << " is lost";
        }
        last_row = "before signal " + std::to_string(sig);
        c->execute("INSERT INTO signal_rows VALUES ($1)", {*last_row});
        c.reset();
        app.signal(sig);
        auto st = app.wait_for(60s);
        ASSERT_TRUE(st) << "no exit after signal " << sig;
        EXPECT_EQ(*st, status) << "signal " << sig;
        wait_for_no_leftovers(dir.path());
        EXPECT_EQ(leftovers(dir.path()), 0u) << "signal " << sig;
        // Every way out ends in the server's clean shutdown: the exit's stop (finishing on its own
        // when its time limit passed first), and after a kill -9 the server's parent-death
        // request.
        ++clean_stops;
        auto log = test::read_text(dir / "app-data" / "pgdata" / "start.log");
        EXPECT_EQ(count(log, "database system is shut down"), static_cast<std::size_t>(clean_stops))
            << "signal " << sig;
    }
    // The restart after the kill still holds the row committed just before it.
    auto app = held(dir.path());
    ASSERT_FALSE(app.exited());
    EXPECT_EQ(admin(dir.path())
                  ->query_one("SELECT count(*) AS n FROM signal_rows WHERE v = $1", {*last_row})
                  .int64("n"),
              1);
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait_for(60s), 0);
    wait_for_no_leftovers(dir.path());
    // No start had a cluster to recover.
    EXPECT_EQ(
        test::read_text(dir / "app-data" / "pgdata" / "start.log").find("not properly shut down"),
        std::string::npos);
}

// A first start killed (or asked to stop) at any moment, from the server's install through
// initdb to the first start and its checks, is followed by a start that boots. The moments are
// spread over that window; the server is pre-installed for most of them so that they fall on
// initdb and the first start rather than on the archive's extraction.
TEST(InterruptedFirstStart, KilledAtAnyMomentTheNextStartBoots) {
    test::TempDir installed("halvo-first-start");
    ASSERT_EQ(boot(installed.path()), 0);
    struct Moment {
        std::chrono::milliseconds at;
        int sig;
        bool preinstalled;
    };
    const std::vector<Moment> moments = {
        {200ms, SIGKILL, true},  {600ms, SIGKILL, true},  {1000ms, SIGKILL, true},
        {1500ms, SIGKILL, true}, {2200ms, SIGKILL, true}, {3000ms, SIGKILL, true},
        {1000ms, SIGTERM, true}, {800ms, SIGKILL, false},
    };
    auto run = [&](const Moment& m) {
        test::TempDir dir("halvo-first-start");
        if (m.preinstalled) {
            fs::create_directories(dir / "app-data");
            fs::copy(installed / "app-data" / "pg", dir / "app-data" / "pg",
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks |
                         fs::copy_options::create_hard_links);
        }
        auto first = platform::spawn(smoke_spec(dir.path()));
        // The moment of the interruption is what the test varies, not a wait for something.
        std::this_thread::sleep_for(m.at);
        first.signal(m.sig);
        auto st = first.wait_for(120s);
        ASSERT_TRUE(st) << m.at.count() << " ms";
        if (m.sig == SIGTERM) {
            EXPECT_EQ(*st, 0) << "SIGTERM at " << m.at.count() << " ms";
        }
        wait_for_no_leftovers(dir.path());
        EXPECT_EQ(boot(dir.path()), 0)
            << "after signal " << m.sig << " at " << m.at.count() << " ms";
        EXPECT_EQ(test::read_text(dir / "result.txt"), kOk) << m.at.count() << " ms";
        wait_for_no_leftovers(dir.path());
        EXPECT_EQ(leftovers(dir.path()), 0u);
    };
    // Two at a time, each in its own directory, to keep the test's length down.
    for (std::size_t i = 0; i < moments.size(); i += 2) {
        std::thread other;
        if (i + 1 < moments.size()) other = std::thread([&, i] { run(moments[i + 1]); });
        run(moments[i]);
        if (other.joinable()) other.join();
    }
}

// A smoke boot given no directory makes its own in the temporary folder and removes it at exit.
TEST(SmokeBootDirectory, TheDefaultDirectoryIsRemovedAtExit) {
    test::TempDir tmp("halvo-smoke-tmp");
    auto spec = smoke_spec(tmp.path());
    spec.env.erase("KADDIS_SMOKE_DIR");
    spec.env["KADDIS_SMOKE_DIR"] = std::nullopt;
    spec.env["TMPDIR"] = tmp.path().string();
    spec.env["KADDIS_SMOKE_OUT"] = (tmp / "result.txt").string();
    spec.err = platform::Stdio::pipe;
    auto out = platform::run(spec, 200s);
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(test::read_text(tmp / "result.txt"), kOk);
    std::vector<std::string> left;
    for (auto& e : fs::directory_iterator(tmp.path()))
        if (e.path().filename() != "result.txt" && e.path().filename() != "cache")
            left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
    wait_for_no_leftovers(tmp.path());
    EXPECT_EQ(leftovers(tmp.path()), 0u);
}
