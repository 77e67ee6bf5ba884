// The local index start-up against the real server: fresh and repeated starts, the release and
// the stop at exit, the orphan sweep, DATABASE_URL, and bad input that must fail clearly.
#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <thread>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/hash.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "db/guards.hpp"
#include "db/local_index.hpp"
#include "db/probes.hpp"
#include "db_test_support.hpp"
#include "halvo/build_settings.hpp"
#include "platform/process.hpp"

using namespace halvo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct StartRun {
    std::optional<db::LocalIndex> li;
    std::optional<Error> error;
    std::string console;
};

class LocalIndexTest : public ::testing::Test {
  protected:
    test::TempDir dir{"halvo-db-li"};
    test::ScopedEnv env{{"XDG_DATA_HOME", (dir / "xdg").string()},
                        {"KADDIS_SMOKE_BOOT", std::nullopt},
                        {"HALVO_UNSAFE_ENV", std::nullopt},
                        {"DATABASE_URL", std::nullopt},
                        {"ProgramData", std::nullopt}};
    fs::path app = dir / "xdg" / "ai.halvo.desktop";
    fs::path pgdata = app / "pgdata";
    std::vector<std::chrono::milliseconds> pauses;

    // A failed test must not leave a server behind (the orphan test starts one we do not own).
    void TearDown() override {
        if (test::postgres_processes_of(pgdata) == 0) return;
        testing::internal::CaptureStderr();
        db::sweep_orphan_postgres(pgdata);
        testing::internal::GetCapturedStderr();
    }

    StartRun start(std::function<void(db::ServerSettings&)> adjust = {}) {
        db::LocalIndexOptions o;
        o.sleep = [this](std::chrono::milliseconds d) { pauses.push_back(d); };
        o.adjust_settings = std::move(adjust);
        StartRun r;
        testing::internal::CaptureStderr();
        try {
            r.li = db::start_local_index(app, o);
        } catch (const Error& e) {
            r.error = e;
        }
        r.console = testing::internal::GetCapturedStderr();
        return r;
    }
    std::string spill() {
        auto p = app / "health-spill.jsonl";
        return fs::exists(p) ? test::read_text(p) : "";
    }
    static bool has(const std::string& hay, const std::string& needle) {
        return hay.find(needle) != std::string::npos;
    }
};

// A loopback listener holding a port.
struct BusyPort {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::uint16_t port = 0;
    BusyPort() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 4);
        socklen_t n = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    ~BusyPort() { ::close(fd); }
};

void wait_until_gone(const fs::path& data_dir) {
    for (int i = 0; i < 200 && test::postgres_processes_of(data_dir) > 0; ++i)
        std::this_thread::sleep_for(25ms);
}

}  // namespace

TEST_F(LocalIndexTest, FreshStartThenReuseOfInstallAndCluster) {
    env.set("DATABASE_URL",
            "postgres://nobody@192.0.2.1/none");  // ignored without HALVO_UNSAFE_ENV
    auto r = start();
    ASSERT_TRUE(r.li) << r.error->display() << "\n" << r.console;
    ASSERT_TRUE(r.li->embedded);
    EXPECT_TRUE(has(r.console, "halvo: starting embedded Postgres at " + pgdata.string() + "\n"));
    EXPECT_TRUE(has(r.console, "halvo: embedded Postgres started on port "));
    EXPECT_TRUE(has(r.console, "halvo: embedded Postgres ready"));
    EXPECT_FALSE(has(r.console, "retrying"));
    auto& pool = r.li->pool;
    EXPECT_EQ(pool.query_one("SELECT current_database() AS d").text("d"), "halvo");
    EXPECT_EQ(pool.query_one("SHOW listen_addresses").text("listen_addresses"), "127.0.0.1");
    EXPECT_EQ(pool.query_one("SHOW unix_socket_directories").text("unix_socket_directories"), "");
    EXPECT_EQ(pool.query_one("SHOW fsync").text("fsync"), "on");
    // Acknowledged commits survive a kill: the index holds rows that exist nowhere else.
    EXPECT_EQ(pool.query_one("SHOW synchronous_commit").text("synchronous_commit"), "on");
    EXPECT_EQ(pool.query_one("SHOW lc_messages").text("lc_messages"), "C");
    EXPECT_EQ(pool.query_one("SHOW server_encoding").text("server_encoding"), "UTF8");
    EXPECT_EQ(pool.stats().open, 2u);
    EXPECT_EQ(r.li->bg_pool.query_one("SELECT 1 AS one").int64("one"), 1);
    // Password authentication (scram) with the per-install password from an owner-only file.
    auto port = r.li->embedded->server.lock()->get()->settings().port;
    EXPECT_THROW(
        db::Connection::open("postgres://postgres@localhost:" + std::to_string(port) + "/halvo",
                             std::chrono::steady_clock::now() + 5s),
        db::DbError);
    EXPECT_THROW(db::Connection::open(
                     "postgres://postgres:wrong@localhost:" + std::to_string(port) + "/halvo",
                     std::chrono::steady_clock::now() + 5s),
                 db::DbError);
    struct stat st {};
    ASSERT_EQ(::stat((app / "pgdata.password").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(has(r.li->embedded->url, db::PgServer(db::ServerSettings{}).settings().username));
    EXPECT_EQ(test::read_text(app / "pg" / "18.4.0" / db::kArchiveMarker),
              std::string(build::kPgArchiveSha256) + "\n");
    EXPECT_EQ(test::read_text(pgdata / db::kInitializedMarker), db::kInitializedText);
    pool.execute("CREATE TABLE kept (v text)");
    pool.execute("INSERT INTO kept VALUES ($1)", {"first run"});
    auto postgres_mtime = fs::last_write_time(app / "pg" / "18.4.0" / "bin" / "postgres");

    // Releasing the handles stops the server.
    r.li.reset();
    wait_until_gone(pgdata);
    EXPECT_EQ(test::postgres_processes_of(pgdata), 0);
    EXPECT_FALSE(fs::exists(pgdata / "postmaster.pid"));

    auto again = start();
    ASSERT_TRUE(again.li) << again.error->display() << "\n" << again.console;
    EXPECT_FALSE(has(again.console, "removed it"));
    EXPECT_EQ(fs::last_write_time(app / "pg" / "18.4.0" / "bin" / "postgres"), postgres_mtime);
    EXPECT_EQ(again.li->pool.query_one("SELECT v FROM kept").text("v"), "first run");
    // The stop at exit ends the server while the handles still exist.
    db::stop_embedded_postgres(again.li->embedded, 10s);
    wait_until_gone(pgdata);
    EXPECT_EQ(test::postgres_processes_of(pgdata), 0);
}

// Runs in a child process under an unprivileged user (see AsUnprivilegedUser).
TEST_F(LocalIndexTest, DISABLED_StartAsThisUser) {
    auto r = start();
    ASSERT_TRUE(r.li) << r.error->display() << "\n" << r.console;
    EXPECT_EQ(r.li->pool.query_one("SELECT current_user AS u").text("u"), "postgres");
    r.li.reset();
    wait_until_gone(pgdata);
    EXPECT_EQ(test::postgres_processes_of(pgdata), 0);
}

TEST_F(LocalIndexTest, AsUnprivilegedUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "already running as a normal user";
    const uid_t uid = db::server_namespace_uid();
    auto home = dir / "home";
    fs::create_directories(home);
    ASSERT_EQ(::chown(dir.path().c_str(), uid, uid), 0);
    ASSERT_EQ(::chown(home.c_str(), uid, uid), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("TMPDIR", home.c_str(), 1);
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(90);
        // A checkout that this user cannot reach (under /root, say) cannot host the test.
        if (::access("/proc/self/exe", X_OK) != 0 || ::access(build::kPgArchivePath, R_OK) != 0)
            ::_exit(77);
        const char* argv[] = {"self", "--gtest_also_run_disabled_tests",
                              "--gtest_filter=LocalIndexTest.DISABLED_StartAsThisUser", nullptr};
        ::execv("/proc/self/exe", const_cast<char**>(argv));
        ::_exit(91);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "the build is not reachable by user " << uid;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(LocalIndexTest, OrphanedServerIsSwept) {
    auto first = start();
    ASSERT_TRUE(first.li) << first.error->display();
    first.li.reset();
    wait_until_gone(pgdata);
    // A server left behind by a killed application: detached from us, no parent-death signal.
    auto bin = app / "pg" / "18.4.0" / "bin" / "postgres";
    platform::ChildSpec spec;
    spec.program = "/bin/sh";
    spec.args = {"-c",
                 "\"$0\" \"$@\" >>\"$PGDATA/start.log\" 2>&1 &",
                 bin.string(),
                 "-D",
                 pgdata.string(),
                 "-p",
                 std::to_string(db::choose_free_port()),
                 "-c",
                 "listen_addresses=127.0.0.1",
                 "-c",
                 "unix_socket_directories="};
    spec.env["PGDATA"] = pgdata.string();
    spec.parent_death_signal = 0;
    spec.unprivileged_when_root = true;
    spec.unprivileged_uid = db::server_namespace_uid();
    platform::spawn(spec).wait();
    std::optional<std::int32_t> orphan;
    for (int i = 0; i < 500 && !orphan; ++i) {
        std::this_thread::sleep_for(10ms);
        auto p = db::read_postmaster_pid(pgdata);
        if (p && db::pid_is_live_postgres(*p)) orphan = p;
    }
    ASSERT_TRUE(orphan);

    auto r = start();
    ASSERT_TRUE(r.li) << r.error->display() << "\n" << r.console;
    EXPECT_TRUE(has(r.console, "halvo: sweeping orphaned embedded Postgres (pid " +
                                   std::to_string(*orphan) + ", data dir match)\n"));
    EXPECT_FALSE(db::pid_is_alive(*orphan));
    EXPECT_EQ(r.li->pool.query_one("SELECT 1 AS one").int64("one"), 1);
}

TEST_F(LocalIndexTest, DataDirectoryOfAnotherMajorIsRefusedUntouched) {
    fs::create_directories(pgdata / "base");
    test::write_text(pgdata / "PG_VERSION", "17\n");
    test::write_text(pgdata / "base" / "user-data", "keep me");
    auto r = start();
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->chain().size(), 1u);
    EXPECT_EQ(r.error->display(),
              "the local index was created by Postgres 17 and this build ships Postgres 18; a data "
              "directory cannot "
              "be opened across majors and this release carries no upgrade step for it \u2014 a "
              "defect in the build, "
              "not in your data (" +
                  pgdata.string() + ")");
    EXPECT_EQ(test::read_text(pgdata / "PG_VERSION"), "17\n");
    EXPECT_EQ(test::read_text(pgdata / "base" / "user-data"), "keep me");
    EXPECT_FALSE(fs::exists(app / "pg" / "18.4.0"));
    EXPECT_TRUE(pauses.empty());
    EXPECT_TRUE(has(spill(), R"("data_dir_major":"17")"));
    EXPECT_TRUE(has(spill(), R"("phase":"major")"));
}

TEST_F(LocalIndexTest, HalfInitializedDirectoryIsMovedAsideAndStartsFresh) {
    fs::create_directories(pgdata);
    test::write_text(pgdata / "postgresql.conf", "# written before initdb stopped\n");
    auto r = start();
    ASSERT_TRUE(r.li) << r.error->display() << "\n" << r.console;
    std::optional<fs::path> aside;
    for (auto& e : fs::directory_iterator(app))
        if (e.path().filename().string().rfind("pgdata.incomplete-", 0) == 0) aside = e.path();
    ASSERT_TRUE(aside);
    EXPECT_EQ(test::read_text(*aside / "postgresql.conf"), "# written before initdb stopped\n");
    EXPECT_TRUE(has(r.console, "moved it aside to " + aside->string() + " and starting fresh"));
    EXPECT_TRUE(fs::exists(pgdata / "global" / "pg_control"));
}

TEST_F(LocalIndexTest, CorruptOrMissingArchiveFailsClearlyAndKeepsData) {
    auto first = start();
    ASSERT_TRUE(first.li) << first.error->display();
    first.li->pool.execute("CREATE TABLE kept (v text)");
    first.li.reset();
    wait_until_gone(pgdata);

    // A build whose digest does not match the archive: the extracted server is not this build's.
    auto r = start([](db::ServerSettings& s) { s.archive_sha256 = std::string(64, '0'); });
    ASSERT_TRUE(r.error);
    EXPECT_EQ(
        r.error->outermost().rfind("the local database server did not come up; evidence:\n", 0),
        0u);
    EXPECT_TRUE(has(r.error->display(), "is corrupt: its SHA-256 is ")) << r.error->display();
    EXPECT_TRUE(has(r.console, "is not this build's archive; removed it"));
    EXPECT_TRUE(has(r.console, "halvo: embedded Postgres setup failed (attempt 1/3): "));
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{2000ms, 5000ms}));
    EXPECT_TRUE(has(spill(), R"("phase":"setup")"));
    EXPECT_TRUE(has(spill(), R"("log_target":"embedded_db::setup")"));

    // A missing archive.
    auto missing =
        start([&](db::ServerSettings& s) { s.archive = dir / "no-such-archive.tar.gz"; });
    ASSERT_TRUE(missing.error);
    EXPECT_TRUE(has(missing.error->display(), "no-such-archive.tar.gz is missing"))
        << missing.error->display();

    // The user's data survived both, and the next ordinary start reinstalls and opens it.
    EXPECT_EQ(test::read_text(pgdata / db::kInitializedMarker), db::kInitializedText);
    auto ok = start();
    ASSERT_TRUE(ok.li) << ok.error->display();
    EXPECT_EQ(ok.li->pool.query_one("SELECT count(*) AS n FROM kept").int64("n"), 0);
}

TEST_F(LocalIndexTest, PortInUseFailsAfterThreeAttemptsWithEvidence) {
    BusyPort busy;
    auto r = start([&](db::ServerSettings& s) { s.port = busy.port; });
    ASSERT_TRUE(r.error);
    auto text = r.error->display();
    EXPECT_EQ(
        text.rfind("the local database server did not come up; evidence:\npostmaster.pid: ", 0), 0u)
        << text;
    EXPECT_TRUE(has(text, "last lines of " + (pgdata / "start.log").string() + ":\n")) << text;
    EXPECT_TRUE(has(text, "Address already in use")) << text;
    EXPECT_TRUE(has(r.console, "halvo: embedded Postgres start failed (attempt 2/3): "));
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{2000ms, 5000ms}));
    EXPECT_TRUE(has(spill(), R"("log_target":"pgdata/start.log")"));
    EXPECT_TRUE(has(spill(), R"("attempts":3)"));
    EXPECT_EQ(test::postgres_processes_of(pgdata), 0);
    EXPECT_TRUE(fs::exists(pgdata / "PG_VERSION"));
}

TEST_F(LocalIndexTest, ServerThatWillNotStartKeepsItsData) {
    auto first = start();
    ASSERT_TRUE(first.li) << first.error->display();
    first.li.reset();
    wait_until_gone(pgdata);
    std::ofstream(pgdata / "postgresql.conf", std::ios::app) << "bogus_setting = 1\n";
    auto r = start();
    ASSERT_TRUE(r.error);
    EXPECT_TRUE(has(r.error->display(), "unrecognized configuration parameter \"bogus_setting\""))
        << r.error->display();
    EXPECT_EQ(pauses.size(), 2u);
    EXPECT_EQ(test::postgres_processes_of(pgdata), 0);
    EXPECT_TRUE(fs::exists(pgdata / "PG_VERSION"));
    EXPECT_TRUE(fs::exists(pgdata / db::kInitializedMarker));
}

TEST_F(LocalIndexTest, DatabaseUrlOverrideOpensOnlyThePools) {
    auto settings = test::server_settings_in(dir / "external");
    db::PgServer server(settings);
    server.setup();
    server.start();
    env.set("HALVO_UNSAFE_ENV", "1");
    env.set("DATABASE_URL", "  " + server.url("postgres") + "  ");
    auto r = start();
    ASSERT_TRUE(r.li) << r.error->display();
    EXPECT_FALSE(r.li->embedded);
    EXPECT_EQ(r.console, "");
    EXPECT_FALSE(fs::exists(pgdata));
    EXPECT_EQ(r.li->bg_pool.query_one("SELECT current_database() AS d").text("d"), "postgres");
    // A pool failure comes back unchanged, without context.
    env.set("DATABASE_URL", "postgres://postgres:x@127.0.0.1:1/none");
    auto bad = start();
    ASSERT_TRUE(bad.error);
    EXPECT_EQ(bad.error->chain().size(), 1u) << bad.error->display();
}

TEST_F(LocalIndexTest, DroppingTheJobHandleEndsTheServer) {
    auto r = start();
    ASSERT_TRUE(r.li) << r.error->display();
    {
        auto job = r.li->embedded->job.lock();
        ASSERT_TRUE(job->has_value());
        job->reset();
    }
    wait_until_gone(pgdata);
    EXPECT_EQ(test::postgres_processes_of(pgdata), 0);
    db::stop_embedded_postgres(r.li->embedded, 10s);  // nothing left to stop; returns promptly
}

TEST_F(LocalIndexTest, StartThatFailsOnceComesUpOnAttemptTwo) {
    auto busy = std::make_unique<BusyPort>();
    auto port = busy->port;
    db::LocalIndexOptions o;
    // The port frees up during the pause after the first attempt.
    o.sleep = [&](std::chrono::milliseconds d) {
        pauses.push_back(d);
        busy.reset();
    };
    o.adjust_settings = [&](db::ServerSettings& s) { s.port = port; };
    testing::internal::CaptureStderr();
    std::optional<db::LocalIndex> li;
    std::string failure;
    try {
        li = db::start_local_index(app, o);
    } catch (const Error& e) {
        failure = e.display();
    }
    auto console = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(li) << failure << "\n" << console;
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>{2000ms});
    EXPECT_TRUE(has(console, "halvo: embedded Postgres start failed (attempt 1/3): "));
    EXPECT_TRUE(has(console, "halvo: embedded Postgres came up on attempt 2\n"));
    EXPECT_TRUE(
        has(console, "halvo: embedded Postgres started on port " + std::to_string(port) + "\n"));
    EXPECT_TRUE(has(spill(), R"("code":"db_slow_start")"));
    EXPECT_TRUE(has(spill(), R"({"attempts":2})"));
}

TEST_F(LocalIndexTest, PoolsThatFailTwiceOpenOnTheThirdAttempt) {
    auto first = start();
    ASSERT_TRUE(first.li) << first.error->display();
    // A superuser connection to the maintenance database of the running server.
    auto admin = [&] {
        auto password = std::string(text::trim(test::read_text(app / "pgdata.password")));
        auto lines = text::split(test::read_text(pgdata / "postmaster.pid"), '\n');
        return db::Connection::open(
            "postgres://postgres:" + password + "@localhost:" + lines.at(3) + "/postgres",
            std::chrono::steady_clock::now() + 5s);
    };
    admin()->execute("ALTER DATABASE halvo WITH ALLOW_CONNECTIONS false");
    first.li.reset();
    wait_until_gone(pgdata);
    // The second pause lets the database take connections again.
    db::LocalIndexOptions o;
    o.sleep = [&](std::chrono::milliseconds d) {
        pauses.push_back(d);
        if (pauses.size() == 2)
            admin()->execute("ALTER DATABASE halvo WITH ALLOW_CONNECTIONS true");
    };
    testing::internal::CaptureStderr();
    std::optional<db::LocalIndex> li;
    std::string failure;
    try {
        li = db::start_local_index(app, o);
    } catch (const Error& e) {
        failure = e.display();
    }
    auto console = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(li) << failure << "\n" << console;
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{2000ms, 5000ms}));
    EXPECT_TRUE(has(console,
                    "halvo: connecting to the local database failed (attempt 1/3): open the "
                    "interactive pool against "
                    "the local server that just started: "))
        << console;
    EXPECT_TRUE(
        has(console, "database \"halvo\" is not currently accepting connections; retrying\n"))
        << console;
    EXPECT_TRUE(has(console, "halvo: connecting to the local database failed (attempt 2/3): "));
    EXPECT_TRUE(has(console, "halvo: the local database answered on attempt 3\n"));
    EXPECT_TRUE(has(spill(), R"("detail":{"attempts":3,"phase":"connect"})")) << spill();
}

TEST_F(LocalIndexTest, PreparedServerOfAnotherVersionIsRefusedWithoutRetry) {
    // A server archive whose binaries report another version; the cluster already exists.
    auto tree = dir / "fake";
    fs::create_directories(tree / "bin");
    test::write_text(tree / "bin" / "postgres", "#!/bin/sh\necho 'postgres (PostgreSQL) 18.5'\n");
    fs::permissions(tree / "bin" / "postgres", fs::perms::owner_all | fs::perms::group_read |
                                                   fs::perms::group_exec | fs::perms::others_read |
                                                   fs::perms::others_exec);
    auto arc = dir / "fake.tar.gz";
    ASSERT_EQ(std::system(("tar -czf '" + arc.string() + "' -C '" + tree.string() + "' .").c_str()),
              0);
    fs::create_directories(pgdata);
    test::write_text(pgdata / "PG_VERSION", "18\n");
    test::write_text(pgdata / db::kInitializedMarker, db::kInitializedText);
    auto r = start([&](db::ServerSettings& s) {
        s.archive = arc;
        s.archive_sha256 = hash::sha256_file_hex(arc);
    });
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->display(),
              "embedded Postgres version mismatch: this build resolves =18.5.0, expected =18.4.0 "
              "\u2014 the build "
              "must set POSTGRESQL_VERSION=18.4.0");
    EXPECT_TRUE(pauses.empty());
    EXPECT_FALSE(has(spill(), "db_start_failed"));
    EXPECT_FALSE(fs::exists(app / "pg" / "18.4.0" / db::kArchiveMarker));
}

TEST_F(LocalIndexTest, NonAsciiProfileInstallsTheServerUnderProgramData) {
    env.set("XDG_DATA_HOME", (dir / "Jos\u00e9").string());
    env.set("ProgramData", (dir / "programdata").string());
    app = dir / "Jos\u00e9" / "ai.halvo.desktop";
    pgdata = app / "pgdata";
    auto chosen = dir / "programdata" / "Kaddis" / "pg";
    const std::string line =
        "halvo: the Postgres install dir " + (app / "pg").string() +
        " is not ASCII and initdb would refuse its own path; installing the server at " +
        chosen.string() + " instead\n";
    for (int run = 1; run <= 2; ++run) {
        auto r = start();
        ASSERT_TRUE(r.li) << r.error->display() << "\n" << r.console;
        EXPECT_TRUE(has(r.console, line)) << r.console;
        EXPECT_TRUE(fs::exists(chosen / "18.4.0" / "bin" / "postgres"));
        EXPECT_FALSE(fs::exists(app / "pg"));
        r.li.reset();
        wait_until_gone(pgdata);
    }
    // The repair is recorded only by the launch that first used the new folder.
    auto s = spill();
    std::size_t n = 0;
    for (auto p = s.find("pg_install_dir_relocated"); p != std::string::npos;
         p = s.find("pg_install_dir_relocated", p + 1))
        ++n;
    EXPECT_EQ(n, 1u);
}

TEST_F(LocalIndexTest, StopAtExitThatTimesOutIsLoggedAndReturns) {
    auto r = start();
    ASSERT_TRUE(r.li) << r.error->display();
    auto warnings = std::make_shared<std::vector<std::string>>();
    auto mu = std::make_shared<std::mutex>();
    log::Settings ls;
    ls.to_stdout = false;
    ls.shipping = [warnings, mu](const log::Record& rec) {
        std::lock_guard lk(*mu);
        warnings->push_back(rec.message);
    };
    log::configure(ls);
    {
        auto held = r.li->embedded->server.lock();  // the supervisor is busy with the server
        db::stop_embedded_postgres(r.li->embedded, 1s);
    }
    {
        std::lock_guard lk(*mu);
        EXPECT_NE(
            std::find(warnings->begin(), warnings->end(),
                      "embedded Postgres stop timed out after 1s; the process exit takes it down"),
            warnings->end());
    }
    // The stop given up on does not run later; releasing the handles ends the server.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(r.li->pool.query_one("SELECT 1 AS one").int64("one"), 1);
    r.li.reset();
    wait_until_gone(pgdata);
    EXPECT_EQ(test::postgres_processes_of(pgdata), 0);
    log::configure(log::Settings{});
}

// Files beside and inside the cluster that a crash, a clean-up tool or a user can damage: each
// start still boots and the rows written before are still there.
TEST_F(LocalIndexTest, DamagedStateFilesAreRepairedAndTheRowsKept) {
    auto first = start();
    ASSERT_TRUE(first.li) << first.error->display();
    first.li->pool.execute("CREATE TABLE kept (v text)");
    first.li->pool.execute("INSERT INTO kept VALUES ('before')");
    first.li.reset();
    wait_until_gone(pgdata);
    auto password_file = app / "pgdata.password";
    auto remembered = app / "pg" / "18.4.0" / ".server-version";

    struct Case {
        const char* what;
        std::function<void()> damage;
        const char* console;
    };
    const std::vector<Case> cases = {
        {"lost password file", [&] { fs::remove(password_file); },
         "halvo: the local server refused the stored password; resetting it\n"},
        {"wrong password", [&] { test::write_text(password_file, "not-the-password\n"); },
         "halvo: the local server refused the stored password; resetting it\n"},
        {"empty lock file", [&] { test::write_text(pgdata / "postmaster.pid", ""); },
         "halvo: removed an empty or damaged postmaster.pid"},
        {"garbage lock file",
         [&] {
             test::write_text(pgdata / "postmaster.pid",
                              "\x7f"
                              "ELF?\n");
         },
         "halvo: removed an empty or damaged postmaster.pid"},
        {"damaged version cache", [&] { test::write_text(remembered, "\x01garbage"); }, ""},
        {"version cache of another build", [&] { test::write_text(remembered, "18.5.0\n"); }, ""},
    };
    for (const auto& c : cases) {
        c.damage();
        auto r = start();
        ASSERT_TRUE(r.li) << c.what << ": " << r.error->display() << "\n" << r.console;
        EXPECT_TRUE(has(r.console, c.console)) << c.what << "\n" << r.console;
        EXPECT_EQ(r.li->pool.query_one("SELECT v FROM kept").text("v"), "before") << c.what;
        EXPECT_FALSE(has(r.console, "moved it aside")) << c.what;
        EXPECT_EQ(test::read_text(remembered), "18.4.0\n") << c.what;
        struct stat st {};
        ASSERT_EQ(::stat(password_file.c_str(), &st), 0) << c.what;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.what;
        r.li.reset();
        wait_until_gone(pgdata);
    }
}

// A cluster whose first start never reached its marker (killed after initdb or during the first
// start) is not trusted, however complete it looks: it is moved aside and made again.
TEST_F(LocalIndexTest, ClusterWithoutItsMarkerIsMadeAgain) {
    auto first = start();
    ASSERT_TRUE(first.li) << first.error->display();
    first.li.reset();
    wait_until_gone(pgdata);
    fs::remove(pgdata / db::kInitializedMarker);
    auto r = start();
    ASSERT_TRUE(r.li) << r.error->display() << "\n" << r.console;
    EXPECT_TRUE(has(r.console,
                    "halvo: the local index was never finished initializing; moved it "
                    "aside to "));
    EXPECT_EQ(test::read_text(pgdata / db::kInitializedMarker), db::kInitializedText);
    std::size_t aside = 0;
    for (auto& e : fs::directory_iterator(app))
        if (e.path().filename().string().rfind("pgdata.incomplete-", 0) == 0) ++aside;
    EXPECT_EQ(aside, 1u);
}

// The exit's stop, however little time it has left, asks for a clean shutdown and never kills.
TEST_F(LocalIndexTest, StopWithoutTimeLeftIsDroppedNotEscalated) {
    auto r = start();
    ASSERT_TRUE(r.li) << r.error->display();
    auto warnings = std::make_shared<std::vector<std::string>>();
    auto mu = std::make_shared<std::mutex>();
    log::Settings ls;
    ls.to_stdout = false;
    ls.shipping = [warnings, mu](const log::Record& rec) {
        std::lock_guard lk(*mu);
        warnings->push_back(rec.message);
    };
    log::configure(ls);
    {
        auto server = r.li->embedded->server.lock();
        EXPECT_FALSE((*server)->stop(0ms, false));
        EXPECT_TRUE((*server)->stop(60s));
    }
    log::configure(log::Settings{});
    std::lock_guard lk(*mu);
    for (auto& w : *warnings) EXPECT_FALSE(has(w, "killing it")) << w;
    EXPECT_TRUE(has(test::read_text(pgdata / "start.log"), "database system is shut down"));
}

// The exit's stop that gets the server lock with a moment of its time limit left (the supervisor
// held it for a restart until then) asks for the clean shutdown and drops the wait; the server
// finishes its shutdown instead of being killed in the middle of it.
TEST_F(LocalIndexTest, ExitStopWithAMomentLeftIsDroppedAndTheShutdownFinishes) {
    auto r = start();
    ASSERT_TRUE(r.li) << r.error->display();
    // Something for the shutdown's checkpoint to write.
    r.li->pool.execute("CREATE TABLE filler AS SELECT g AS v FROM generate_series(1, 200000) g");
    auto warnings = std::make_shared<std::vector<std::string>>();
    auto mu = std::make_shared<std::mutex>();
    log::Settings ls;
    ls.to_stdout = false;
    ls.shipping = [warnings, mu](const log::Record& rec) {
        std::lock_guard lk(*mu);
        warnings->push_back(rec.message);
    };
    log::configure(ls);
    ManualClock clock;
    // The exit's time source, telling when the stop has noted its start.
    std::atomic<int> reads{0};
    db::MonotonicNow now = [&] {
        auto t = clock.monotonic();
        reads.fetch_add(1);
        reads.notify_all();
        return t;
    };
    std::thread exit_thread;
    {
        auto held = r.li->embedded->server.lock();  // the supervisor's restart
        exit_thread = std::thread([&] { db::stop_embedded_postgres(r.li->embedded, 10s, now); });
        reads.wait(0);
        // The restart ends with a millisecond of the exit's limit left.
        clock.advance(10s - 1ms);
    }
    exit_thread.join();
    {
        // The dropped stop left the server shutting down; it finishes on its own.
        auto server = r.li->embedded->server.lock();
        EXPECT_TRUE((*server)->stop(120s));
    }
    log::configure(log::Settings{});
    {
        std::lock_guard lk(*mu);
        for (auto& w : *warnings) EXPECT_FALSE(has(w, "killing it")) << w;
    }
    auto log = test::read_text(pgdata / "start.log");
    EXPECT_TRUE(has(log, "received fast shutdown request"));
    EXPECT_TRUE(has(log, "database system is shut down"));
}

// A failing initdb (a full disk) is reported by its cause, not by the progress lines around it.
TEST_F(LocalIndexTest, InitdbFailureKeepsItsCauseLines) {
    auto tree = dir / "fake";
    fs::create_directories(tree / "bin");
    auto exe = [&](const char* name, const std::string& body) {
        test::write_text(tree / "bin" / name, "#!/bin/sh\n" + body);
        fs::permissions(tree / "bin" / name, fs::perms::owner_all | fs::perms::group_read |
                                                 fs::perms::group_exec | fs::perms::others_read |
                                                 fs::perms::others_exec);
    };
    exe("postgres", "echo 'postgres (PostgreSQL) 18.4'\n");
    std::string progress;
    for (int i = 1; i <= 15; ++i)
        progress += "echo 'creating subdirectories ... step " + std::to_string(i) + "'\n";
    exe("initdb", progress +
                      "echo 'initdb: error: could not write to file \"base/1/1259\": No space "
                      "left on device' >&2\n" +
                      progress + "echo 'initdb: removing data directory' >&2\nexit 1\n");
    auto arc = dir / "fake.tar.gz";
    ASSERT_EQ(std::system(("tar -czf '" + arc.string() + "' -C '" + tree.string() + "' .").c_str()),
              0);
    auto r = start([&](db::ServerSettings& s) {
        s.archive = arc;
        s.archive_sha256 = hash::sha256_file_hex(arc);
    });
    ASSERT_TRUE(r.error);
    auto text = r.error->display();
    EXPECT_TRUE(has(text,
                    "initdb failed with exit status 1: initdb: error: could not write to "
                    "file \"base/1/1259\": No space left on device\n"))
        << text;
}
