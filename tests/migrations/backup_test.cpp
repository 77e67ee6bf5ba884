// The dump call (arguments, password in the environment only, failure texts, time limit), the file
// stamps and names, the retention of pre-migration dumps, and the recovery texts and question.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "core/error.hpp"
#include "core/text.hpp"
#include "db/backup.hpp"
#include "db/recovery.hpp"
#include "platform/dialogs.hpp"
#include "support/test_support.hpp"

namespace halvo::test {
namespace {

namespace fs = std::filesystem;

fs::path script(const TempDir& dir, const std::string& name, const std::string& body) {
    auto p = dir / name;
    write_text(p, "#!/bin/sh\n" + body);
    fs::permissions(p, fs::perms::owner_all);
    return p;
}

db::DumpTarget target() {
    return {"127.0.0.1", 5433, "postgres", "s3cret pass", "/nowhere"};
}

TEST(PgDumpBackup, PassesTheOptionsInOrderAndThePasswordOnlyInTheEnvironment) {
    TempDir dir;
    auto prog = script(dir, "pg_dump",
                       "printf '%s\\n' \"$@\" > \"" + (dir / "args").string() +
                           "\"\nprintf '%s' \"$PGPASSWORD\" > \"" + (dir / "pw").string() + "\"\n");
    db::pg_dump_backup(target(), "halvo", dir / "out.sql", {prog});
    EXPECT_EQ(read_text(dir / "args"),
              "--host\n127.0.0.1\n--port\n5433\n--username\npostgres\n--dbname\nhalvo\n--file\n" +
                  (dir / "out.sql").string() + "\n");
    EXPECT_EQ(read_text(dir / "pw"), "s3cret pass");
    EXPECT_EQ(read_text(dir / "args").find("s3cret"), std::string::npos);
}

TEST(PgDumpBackup, FailureTexts) {
    TempDir dir;
    struct Case {
        std::string body;
        std::string error;
    };
    for (const auto& c :
         {Case{"printf 'pg_dump: error: connection failed\\n\\n' >&2\nexit 1\n",
               "pg_dump failed: pg_dump: error: connection failed"},
          Case{"printf '\\377 bad\\n' >&2\nexit 3\n", "pg_dump failed: \xEF\xBF\xBD bad"},
          Case{"exit 0\n", ""}}) {
        auto prog = script(dir, "pg_dump", c.body);
        try {
            db::pg_dump_backup(target(), "halvo", dir / "out.sql", {prog});
            EXPECT_EQ(c.error, "");
        } catch (const Error& e) {
            EXPECT_EQ(e.display(), c.error);
        }
    }
    try {
        db::pg_dump_backup(target(), "halvo", dir / "out.sql", {dir / "missing"});
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.display(), "run " + (dir / "missing").string() + ": No such file or directory");
    }
}

TEST(PgDumpBackup, ADumpPastTheLimitIsKilled) {
    TempDir dir;
    auto prog =
        script(dir, "pg_dump", "echo $$ > \"" + (dir / "pid").string() + "\"\nexec sleep 60\n");
    auto started = std::chrono::steady_clock::now();
    try {
        db::pg_dump_backup(target(), "halvo", dir / "out.sql", {prog, std::chrono::seconds(1)});
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.display(), "pg_dump exceeded 1s and was killed");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    auto pid = std::stoi(read_text(dir / "pid"));
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid) + "/cmdline") &&
                 read_text("/proc/" + std::to_string(pid) + "/cmdline").find("sleep") !=
                     std::string::npos);
    EXPECT_EQ(db::kDumpTimeLimit, std::chrono::seconds(300));
}

TEST(BackupFiles, StampAndPreRebuildName) {
    using namespace std::chrono;
    auto t = sys_days{year_month_day{std::chrono::year{2026}, month{3}, day{4}}} + hours{5} +
             minutes{6} + seconds{7};
    EXPECT_EQ(db::utc_file_stamp(t), "20260304-050607");
    TempDir dir;
    auto p = db::pre_rebuild_dump_path(dir.path() / "app", {169, 171, 170});
    EXPECT_TRUE(fs::is_directory(dir.path() / "app" / "backups"));
    EXPECT_FALSE(fs::exists(p));
    EXPECT_EQ(p.parent_path(), dir.path() / "app" / "backups");
    auto name = p.filename().string();
    EXPECT_TRUE(text::starts_with(name, "pre-rebuild-171-") && text::ends_with(name, ".sql"))
        << name;
    EXPECT_EQ(name.size(), std::string("pre-rebuild-171-20260304-050607.sql").size());
    EXPECT_TRUE(text::starts_with(
        db::pre_rebuild_dump_path(dir.path() / "app", {}).filename().string(), "pre-rebuild-0-"));
    write_text(dir / "file", "");
    try {
        db::pre_rebuild_dump_path(dir / "file", {1});
        FAIL();
    } catch (const Error& e) {
        EXPECT_TRUE(text::starts_with(e.display(), "create the backup directory " +
                                                       (dir / "file" / "backups").string() + ": "))
            << e.display();
    }
}

TEST(BackupFiles, PruneKeepsTheTwoNewestPreMigrateDumps) {
    TempDir dir;
    auto now = fs::file_time_type::clock::now();
    struct F {
        const char* name;
        int age_hours;
        bool stays;
    };
    std::vector<F> files = {{"pre-migrate-1-to-2-a.sql", 50, false},
                            {"pre-migrate-2-to-3-b.sql", 40, false},
                            {"pre-migrate-3-to-4-c.sql", 30, true},
                            {"pre-migrate-4-to-5-d.sql", 20, true},
                            {"pre-rebuild-9-e.sql", 90, true},
                            {"pre-migrate-0-to-1-f.sql.partial", 99, true},
                            {"notes.txt", 99, true}};
    for (auto& f : files) {
        write_text(dir / f.name, "x");
        fs::last_write_time(dir / f.name, now - std::chrono::hours(f.age_hours));
    }
    db::prune_pre_migrate_backups(dir.path());
    for (auto& f : files) EXPECT_EQ(fs::exists(dir / f.name), f.stays) << f.name;
    db::prune_pre_migrate_backups(dir / "missing");  // never fails
}

TEST(RecoveryTexts, DescribeSchemaBreaks) {
    EXPECT_EQ(db::describe_schema_breaks(std::nullopt), "");
    EXPECT_EQ(db::describe_schema_breaks(db::NewerIndex{{177}, {"a"}}),
              "This computer's local index was written by a newer version of Kaddis (it carries "
              "change 177) and this "
              "version cannot read it:\n\n  • a");
    EXPECT_EQ(db::describe_schema_breaks(db::NewerIndex{{177, 178}, {"a", "b"}}),
              "This computer's local index was written by a newer version of Kaddis (it carries "
              "changes 177, 178) and "
              "this version cannot read it:\n\n  • a\n  • b");
    EXPECT_EQ(db::bracketed_versions({177, 178}), "[177, 178]");
}

TEST(RecoveryQuestion, RebuildOnlyWhenTheRebuildButtonIsChosen) {
    ScopedEnv env{{"KADDIS_SMOKE_BOOT", std::nullopt}, {"HALVO_DIALOG_ANSWER", std::nullopt}};
    struct Case {
        bool portuguese;
        std::optional<std::string> answer;
        bool rebuild;
    };
    for (const auto& c : {Case{false, "Rebuild", true}, Case{false, "Quit", false},
                          Case{false, std::nullopt, false}, Case{true, "Reconstruir", true},
                          Case{true, "Rebuild", false}, Case{true, "Sair", false}}) {
        db::set_ui_language_probe([&] { return c.portuguese; });
        std::vector<platform::DialogRequest> seen;
        platform::set_dialog_provider([&](const platform::DialogRequest& r) {
            seen.push_back(r);
            return c.answer;
        });
        EXPECT_EQ(db::ask_rebuild_newer_index(), c.rebuild);
        ASSERT_EQ(seen.size(), 1u);
        if (c.portuguese) {
            EXPECT_EQ(seen[0].title, "Estes dados foram salvos por um Kaddis mais novo");
            EXPECT_EQ(seen[0].buttons, (std::vector<std::string>{"Reconstruir", "Sair"}));
            EXPECT_TRUE(text::ends_with(seen[0].body, "A reconstrução pode levar alguns minutos."));
        } else {
            EXPECT_EQ(seen[0].title, "This data was saved by a newer Kaddis");
            EXPECT_EQ(seen[0].body,
                      "This computer's Kaddis data was saved by a newer version, and this version "
                      "can't open it.\n\nYou "
                      "can quit and install the latest Kaddis, or rebuild the data here. Your "
                      "documents are safe. "
                      "Rebuilding brings back your documents, channels and email. It does not "
                      "bring back agent history, "
                      "manual ordering, favorites, pins, or local recordings and "
                      "dictations.\n\nKaddis saves a copy of the "
                      "current data first. Rebuilding can take a few minutes.");
            EXPECT_EQ(seen[0].buttons, (std::vector<std::string>{"Rebuild", "Quit"}));
        }
    }
    db::set_ui_language_probe(nullptr);
    EXPECT_EQ(db::failed_migration_title(), "Kaddis couldn't update your data");
    // Smoke-test mode: no dialog at all, and the answer is Quit.
    bool shown = false;
    platform::set_dialog_provider(
        [&](const platform::DialogRequest&) -> std::optional<std::string> {
            shown = true;
            return "Rebuild";
        });
    ScopedEnv smoke{{"KADDIS_SMOKE_BOOT", "1"}};
    EXPECT_FALSE(db::ask_rebuild("t", "b"));
    EXPECT_FALSE(shown);
    platform::set_dialog_provider(nullptr);
}

TEST(RecoveryExitDeathTest, CloseWithoutChangesWritesTheReportAndExitsZero) {
    TempDir dir;
    ScopedEnv env{{"XDG_DATA_HOME", dir.path().string()}, {"KADDIS_SMOKE_BOOT", std::nullopt}};
    EXPECT_EXIT(
        db::close_without_changes("Kaddis was closed without changing anything.", "body text"),
        testing::ExitedWithCode(0),
        "halvo: Kaddis was closed without changing anything.\nbody text\nhalvo: report written "
        "to ");
    auto log = read_text(dir / "ai.halvo.desktop" / "logs" / "boot-failure.log");
    EXPECT_NE(log.find("] Kaddis was closed without changing anything.\nbody text\n\n"),
              std::string::npos)
        << log;
}

// An unanswered rebuild question is a start that did not happen: a non-zero status and a report.
TEST(RecoveryExitDeathTest, UnattendedQuestionExitsNonZeroWithAReport) {
    TempDir dir;
    ScopedEnv env{{"XDG_DATA_HOME", dir.path().string()}, {"KADDIS_SMOKE_BOOT", std::nullopt}};
    EXPECT_EXIT(db::end_unattended_rebuild_question(), testing::ExitedWithCode(1),
                "halvo: rebuild question unattended for 600s \u2014 exiting\nhalvo: report "
                "written to ");
    auto log = read_text(dir / "ai.halvo.desktop" / "logs" / "boot-failure.log");
    EXPECT_NE(log.find("] Kaddis closed an unanswered question.\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace halvo::test
