// halvo-pg-dump's command line and exit behaviour: pg_dump's options, status 1 with
// "pg_dump: error: ..." on standard error for bad options and unreachable servers.
#include <gtest/gtest.h>

#include "core/text.hpp"
#include "db/backup.hpp"
#include "platform/process.hpp"
#include "support/test_support.hpp"

namespace halvo::test {
namespace {

platform::Output run_dump(std::vector<std::string> args) {
    platform::ChildSpec spec;
    spec.program = db::pg_dump_program("/no/server/install");
    spec.args = std::move(args);
    spec.env["PGPASSWORD"] = "x";
    spec.env["PGCONNECT_TIMEOUT"] = "5";
    return platform::run(spec, std::chrono::seconds(60));
}

TEST(HalvoPgDump, IsFoundWhereTheServerHasNoPgDump) {
    auto p = db::pg_dump_program("/no/server/install");
    EXPECT_EQ(p.filename(), "halvo-pg-dump");
    EXPECT_TRUE(std::filesystem::exists(p)) << p;
    TempDir dir;
    std::filesystem::create_directories(dir / "bin");
    write_text(dir / "bin" / "pg_dump", "");
    EXPECT_EQ(db::pg_dump_program(dir.path()), dir / "bin" / "pg_dump");
}

TEST(HalvoPgDump, ExitStatusAndErrorLines) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string stderr_start;
    };
    TempDir dir;
    for (const auto& c :
         {Case{{"--bogus"},
               1,
               "pg_dump: error: unrecognized option \"--bogus\"\npg_dump: hint: Try \"pg_dump "
               "--help\""},
          Case{{"--host"}, 1, "pg_dump: error: option requires an argument"},
          Case{{"a", "b"}, 1, "pg_dump: error: too many command-line arguments (first is \"b\")"},
          Case{{"--host", "127.0.0.1", "--port", "1", "--username", "u", "--dbname", "d", "--file",
                (dir / "out.sql").string()},
               1,
               "pg_dump: error: connection to server at \"127.0.0.1\", port 1 failed"},
          Case{{"--version"}, 0, ""}}) {
        auto out = run_dump(c.args);
        EXPECT_EQ(out.status, c.status) << text::join(c.args, " ");
        EXPECT_TRUE(text::starts_with(out.err, c.stderr_start)) << out.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out.sql"));
}

}  // namespace
}  // namespace halvo::test
