// Pure probes and start-failure texts: process-list lines, command lines naming the data
// directory, postmaster.pid first lines, log tails, the evidence text and the log excerpt.
#include <gtest/gtest.h>
#include <unistd.h>

#include "db/probes.hpp"
#include "support/test_support.hpp"

using namespace halvo;

TEST(DbProbes, ParseProcessLine) {
    struct Case {
        std::string line;
        std::optional<std::pair<std::int32_t, std::string>> want;
    };
    const Case cases[] = {
        {"4242\t\"C:\\pg\\bin\\postgres.exe\" -D \"C:\\data\"",
         {{4242, "\"C:\\pg\\bin\\postgres.exe\" -D \"C:\\data\""}}},
        {"   17 postgres -D /x  ", {{17, "postgres -D /x"}}},
        {"\u00a042\u2003cmd", {{42, "cmd"}}},  // Unicode white space on both sides of the id
        {"+7\tcmd", {{7, "cmd"}}},
        {"-3 cmd", {{-3, "cmd"}}},
        {"9\t", {{9, ""}}},
        {"4242", std::nullopt},
        {"42a\tcmd", std::nullopt},
        {"2147483648\tcmd", std::nullopt},
        {"2147483647\tcmd", {{2147483647, "cmd"}}},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+\tcmd", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(db::parse_process_line(c.line), c.want) << c.line;
}

TEST(DbProbes, CommandLineNamesDataDir) {
    const std::string dir = "C:\\Users\\A\\AppData\\Roaming\\Halvo\\pgdata";
    struct Case {
        std::string dir;
        std::string cmd;
        bool fold;
        bool want;
    };
    const Case cases[] = {
        {dir, "postgres.exe -D \"C:/USERS/A/APPDATA/ROAMING/HALVO/PGDATA\" -p 5", true, true},
        {dir, "postgres.exe -D \"C:/USERS/A/APPDATA/ROAMING/HALVO/PGDATA\" -p 5", false, false},
        {dir, "postgres.exe -D C:\\Users\\A\\AppData\\Roaming\\Halvo\\pgdata2", true, false},
        {dir, "postgres.exe -D C:\\Users\\A\\AppData\\Roaming\\Halvo\\pgdata\\ -p 5", true, false},
        {dir, "postgres.exe --pgdata=C:\\Users\\A\\AppData\\Roaming\\Halvo\\pgdata", true, true},
        {dir, "postgres.exe -DC:\\Users\\A\\AppData\\Roaming\\Halvo\\pgdata", true, false},
        {dir, "postgres.exe -D 'C:\\Users\\A\\AppData\\Roaming\\Halvo\\pgdata'", true, true},
        {dir + "\\\\//", "postgres -D C:/Users/A/AppData/Roaming/Halvo/pgdata", true, true},
        {"/", "postgres -D /", true, false},
        {"", "postgres", true, false},
        {"/srv/pgdata", "postgres -D /srv/pgdata-old -c x=/srv/pgdata", true,
         true},  // a later occurrence counts
        {"/srv/pgdata", "postgres -D /srv/pgdata/base", true, false},
        {"/srv/pgdata", "/srv/pgdata", true, true},
        {"/srv/Ä/pgdata", "postgres -D /SRV/ä/PGDATA", true, true},  // full Unicode folding
        {"/srv/pgdata", "postgres -D\u00a0/srv/pgdata\u2003-p 1", true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(db::cmdline_names_data_dir(c.dir, c.cmd, c.fold), c.want)
            << c.dir << " | " << c.cmd;
}

TEST(DbProbes, ReadPostmasterPid) {
    test::TempDir dir;
    struct Case {
        std::string content;
        std::optional<std::int32_t> want;
    };
    const Case cases[] = {
        {"  4242\r\n/data\n5432\n", 4242},
        {"+4242\n", 4242},
        {"4242", 4242},
        {"4242abc\n", std::nullopt},
        {"\n4242\n", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"99999999999\n", std::nullopt},
        {"\xff\xfe\n", std::nullopt},
    };
    for (const auto& c : cases) {
        test::write_text(dir / "postmaster.pid", c.content);
        EXPECT_EQ(db::read_postmaster_pid(dir.path()), c.want) << c.content;
    }
    std::filesystem::remove(dir / "postmaster.pid");
    EXPECT_EQ(db::read_postmaster_pid(dir.path()), std::nullopt);
}

TEST(DbProbes, LiveProcessProbes) {
    EXPECT_TRUE(db::pid_is_alive(::getpid()));
    EXPECT_FALSE(db::pid_is_live_postgres(::getpid()));  // alive, but not the server
    EXPECT_FALSE(db::pid_is_alive(0));
    EXPECT_FALSE(db::pid_is_alive(-1));
    EXPECT_FALSE(db::pid_is_alive(2147483647));
}

TEST(DbProbes, EvidenceAndExcerpt) {
    test::TempDir dir;
    auto log = (dir / "start.log").string();
    // Nothing on disk.
    EXPECT_EQ(db::start_failure_evidence(dir.path()),
              "the local database server did not come up; evidence:\npostmaster.pid: "
              "absent\nstart.log: absent or "
              "empty (" +
                  log + ")");
    // A lock file without a usable process id is told apart from none at all.
    test::write_text(dir / "postmaster.pid", "");
    EXPECT_NE(db::start_failure_evidence(dir.path())
                  .find("\npostmaster.pid: present but names no process (empty or damaged)\n"),
              std::string::npos);
    // A lock file naming a live program that is not the server, and a 100-line log.
    test::write_text(dir / "postmaster.pid", std::to_string(::getpid()) + "\n");
    std::string lines;
    for (int i = 1; i <= 100; ++i) lines += "line " + std::to_string(i) + "\r\n";
    test::write_text(dir / "start.log", lines);
    std::string tail;
    for (int i = 61; i <= 100; ++i)
        tail += (i > 61 ? "\n" : "") + std::string("line ") + std::to_string(i);
    EXPECT_EQ(db::read_log_tail(dir / "start.log"), tail);
    EXPECT_EQ(db::start_failure_evidence(dir.path()),
              "the local database server did not come up; evidence:\npostmaster.pid: pid " +
                  std::to_string(::getpid()) +
                  " \u2014 stale (no live postgres behind it)\nlast lines of " + log + ":\n" +
                  tail);
    auto ex = db::start_failure_excerpt(dir.path(), "start", "ignored");
    EXPECT_EQ(ex.source, "pgdata/start.log");
    ASSERT_EQ(ex.lines.size(), 40u);
    EXPECT_EQ(ex.lines.front(), "line 61");
    // The setup phase never looks at start.log: the error chain, blank lines dropped.
    ex = db::start_failure_excerpt(dir.path(), "setup", "outer: inner\n\nsecond line");
    EXPECT_EQ(ex.source, "embedded_db::setup");
    EXPECT_EQ(ex.lines, (std::vector<std::string>{"outer: inner", "second line"}));
    // A blank start.log falls back to the error under the start source.
    test::write_text(dir / "start.log", " \n\n");
    ex = db::start_failure_excerpt(dir.path(), "start", "boom");
    EXPECT_EQ(ex.source, "embedded_db::start");
    EXPECT_EQ(ex.lines, std::vector<std::string>{"boom"});
}
