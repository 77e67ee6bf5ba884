// Start-up guards on the file system: the install folder's place, archive markers, half-initialised
// and foreign-major data directories, the start marker, with their health signals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "db/guards.hpp"
#include "support/test_support.hpp"

using namespace halvo;
namespace fs = std::filesystem;

namespace {

struct GuardsTest : ::testing::Test {
    test::TempDir dir{"halvo-db-guards"};
    test::ScopedEnv env{{"XDG_DATA_HOME", (dir / "xdg").string()},
                        {"KADDIS_SMOKE_BOOT", std::nullopt}};
    std::string spill() {
        auto p = dir / "xdg" / "ai.halvo.desktop" / "health-spill.jsonl";
        return fs::exists(p) ? test::read_text(p) : "";
    }
};

}  // namespace

TEST_F(GuardsTest, ChooseInstallDir) {
    struct Case {
        fs::path base;
        bool ascii;
        std::optional<fs::path> programdata;
        fs::path want;
    };
    const Case cases[] = {
        {"/home/ana", true, fs::path("/pd"), "/home/ana/pg"},
        {"/home/ana\u00efs", true, fs::path("/pd"), "/pd/Kaddis/pg"},
        {"/home/ana\u00efs", false, fs::path("/pd"), "/home/ana\u00efs/pg"},
        {"/home/ana\u00efs", true, std::nullopt, "/home/ana\u00efs/pg"},
        {"/home/ana\u00efs", true, fs::path("/d\u00e9"), "/home/ana\u00efs/pg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(db::choose_install_dir(c.base, c.ascii, c.programdata), c.want) << c.base;
}

TEST_F(GuardsTest, ExtractedArchiveMarker) {
    const std::string digest(64, 'a');
    struct Case {
        std::optional<std::string> marker;
        bool kept;
    };
    const Case cases[] = {
        {digest + "\n", true},        {digest + "\r\n", true},
        {"  " + digest + "  ", true}, {std::string(64, 'A'), false},
        {std::nullopt, false},        {std::string(64, 'b') + "\n", false},
    };
    int removed = 0;
    for (const auto& c : cases) {
        auto v = dir / "pg" / "18.4.0";
        fs::create_directories(v / "bin");
        test::write_text(v / "bin" / "postgres", "x");
        if (c.marker) test::write_text(v / db::kArchiveMarker, *c.marker);
        testing::internal::CaptureStderr();
        db::check_extracted_archive(v, digest);
        auto err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(fs::exists(v), c.kept) << c.marker.value_or("(none)");
        if (!c.kept) {
            ++removed;
            EXPECT_EQ(
                err,
                "halvo: the extracted Postgres at " + v.string() +
                    " is not this build's archive; removed it so the bundled one is extracted\n");
        }
        fs::remove_all(dir / "pg");
    }
    // Nothing to do without a version folder.
    db::check_extracted_archive(dir / "pg" / "18.4.0", digest);
    auto s = spill();
    std::size_t n = 0;
    for (std::size_t p = s.find("pg_install_refreshed"); p != std::string::npos;
         p = s.find("pg_install_refreshed", p + 1))
        ++n;
    EXPECT_EQ(n, static_cast<std::size_t>(removed));

    db::write_archive_marker(dir.path(), digest);
    EXPECT_EQ(test::read_text(dir / db::kArchiveMarker), digest + "\n");
}

TEST_F(GuardsTest, HalfInitializedDataDirectory) {
    auto data = dir / "pgdata";
    auto make = [&](bool conf, bool version, bool control, bool marker) {
        fs::remove_all(data);
        fs::create_directories(data / "global");
        if (conf) test::write_text(data / "postgresql.conf", "# conf");
        if (version) test::write_text(data / "PG_VERSION", "18\n");
        if (control) test::write_text(data / "global" / "pg_control", "x");
        if (marker) test::write_text(data / db::kInitializedMarker, db::kInitializedText);
    };
    // Left alone: started once (marker), however incomplete its files look.
    make(true, true, false, true);
    EXPECT_EQ(db::move_aside_half_initialized(data), std::nullopt);
    EXPECT_TRUE(fs::exists(data));
    EXPECT_EQ(db::move_aside_half_initialized(dir / "absent"), std::nullopt);
    fs::remove_all(data);
    fs::create_directories(data);  // empty: initdb takes it as it is
    EXPECT_EQ(db::move_aside_half_initialized(data), std::nullopt);
    // Another major's directory is left for the major check to refuse untouched.
    test::write_text(data / "PG_VERSION", "17\n");
    EXPECT_EQ(db::move_aside_half_initialized(data), std::nullopt);
    EXPECT_TRUE(fs::exists(data / "PG_VERSION"));
    // Without the marker, complete-looking files (an initdb or first start killed after they were
    // written) and partial ones alike never finished: moved aside, content kept.
    testing::internal::CaptureStderr();
    for (auto [conf, version, control] :
         {std::tuple{true, true, true}, std::tuple{false, false, false}}) {
        make(conf, version, control, false);
        auto moved = db::move_aside_half_initialized(data);
        ASSERT_TRUE(moved);
        EXPECT_FALSE(fs::exists(data));
        EXPECT_EQ(fs::exists(*moved / "global" / "pg_control"), control);
    }
    // Two in the same second get distinct names.
    std::set<std::string> names;
    for (auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename().string().rfind("pgdata.incomplete-", 0) == 0)
            names.insert(e.path().filename().string());
    EXPECT_EQ(names.size(), 2u);
    testing::internal::GetCapturedStderr();
    // postgresql.conf and PG_VERSION without global/pg_control: moved beside itself, content kept.
    make(true, true, false, false);
    testing::internal::CaptureStderr();
    auto moved = db::move_aside_half_initialized(data);
    auto err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->parent_path(), dir.path());
    EXPECT_EQ(moved->filename().string().rfind("pgdata.incomplete-", 0), 0u);
    EXPECT_GE(moved->filename().string().size(),
              std::string("pgdata.incomplete-20260101-000000").size());
    EXPECT_FALSE(fs::exists(data));
    EXPECT_EQ(test::read_text(*moved / "postgresql.conf"), "# conf");
    EXPECT_EQ(err, "halvo: the local index was never finished initializing; moved it aside to " +
                       moved->string() + " and starting fresh\n");
    EXPECT_NE(spill().find("incomplete_initdb_moved_aside"), std::string::npos);
}

TEST_F(GuardsTest, StartMarker) {
    auto data = dir / "pgdata";
    fs::create_directories(data);
    db::mark_data_dir_initialized(data);
    EXPECT_EQ(test::read_text(data / db::kInitializedMarker), db::kInitializedText);
    EXPECT_EQ(std::string(db::kInitializedText).size(), 80u);
    test::write_text(data / db::kInitializedMarker, "older");
    db::mark_data_dir_initialized(data);  // never rewritten
    EXPECT_EQ(test::read_text(data / db::kInitializedMarker), "older");
    db::mark_data_dir_initialized(dir / "missing" / "pgdata");  // errors ignored
}

TEST_F(GuardsTest, DataDirMajor) {
    struct Case {
        std::optional<std::string> pg_version;
        std::string build;
        std::optional<std::pair<std::string, std::string>> want;
    };
    const Case cases[] = {
        {"18\n", "18.4.0", std::nullopt},
        {"17", "18.4.0", std::pair<std::string, std::string>{"17", "18"}},
        {" 9.6 \n", "18.4.0", std::pair<std::string, std::string>{"9", "18"}},
        {"abc", "18.4.0", std::nullopt},
        {"", "18.4.0", std::nullopt},
        {"17", "x.1", std::nullopt},
        {std::nullopt, "18.4.0", std::nullopt},
    };
    for (const auto& c : cases) {
        fs::remove(dir / "PG_VERSION");
        if (c.pg_version) test::write_text(dir / "PG_VERSION", *c.pg_version);
        EXPECT_EQ(db::check_data_dir_major(dir.path(), c.build), c.want)
            << c.pg_version.value_or("(none)");
    }
    EXPECT_EQ(db::server_configuration(),
              (std::map<std::string, std::string>{{"lc_messages", "C"}}));
}
