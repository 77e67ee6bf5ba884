#include "paths/paths.hpp"

#include <gtest/gtest.h>

#include "paths/smoke.hpp"
#include "support/test_support.hpp"

using namespace halvo;
namespace fs = std::filesystem;

TEST(Paths, DataDirectoryAndWorkspaceRootsFollowSmokeModeAndTheGate) {
    test::TempDir home;
    test::ScopedEnv env{{"HOME", home.path().string()}, {"XDG_DATA_HOME", std::nullopt},
                        {"KADDIS_SMOKE_BOOT", " "}, {"KADDIS_SMOKE_DIR", (home / "smoke").string()}, {"HALVO_UNSAFE_ENV", std::nullopt},
                        {"HALVO_DATA_HOME", "  /work/vaults  "}};
    EXPECT_EQ(paths::app_data_dir(), home.path() / ".local/share/ai.halvo.desktop");
    EXPECT_EQ(paths::default_vault_root(), home.path() / "Kaddis");  // the override needs the gate
    EXPECT_EQ(paths::legacy_vault_root(), home.path() / "Halvo");
    env.set("HALVO_UNSAFE_ENV", "1");
    EXPECT_EQ(paths::default_vault_root(), fs::path("/work/vaults"));
    env.set("KADDIS_SMOKE_BOOT", "0");  // any non-blank value switches smoke mode on
    EXPECT_EQ(paths::smoke_dir(), home / "smoke");
    EXPECT_EQ(paths::app_data_dir(), paths::smoke_dir() / "app-data");
    EXPECT_EQ(paths::default_vault_root(), paths::smoke_dir() / "vault");
}

TEST(Paths, ActiveOrgMarkerSitsBesideAFileSessionStore) {
    test::TempDir home;
    test::ScopedEnv env{{"HOME", home.path().string()}, {"HALVO_UNSAFE_ENV", "1"}, {"KADDIS_SMOKE_BOOT", std::nullopt},
                        {"XDG_DATA_HOME", std::nullopt}};
    struct Case {
        std::optional<std::string> store;
        fs::path want;
    };
    for (auto& c : std::vector<Case>{{"file:/tmp/s.json", "/tmp/s.active-org"},
                                     {"file:/tmp/s", "/tmp/s.active-org"},
                                     {"file", home.path() / ".halvo/dev-session.active-org"},
                                     {"keychain", home.path() / ".local/share/ai.halvo.desktop/active-org"},
                                     {std::nullopt, home.path() / ".local/share/ai.halvo.desktop/active-org"}}) {
        env.set("HALVO_SESSION_STORE", c.store);
        EXPECT_EQ(paths::active_org_path(), c.want) << c.store.value_or("<unset>");
    }
}

TEST(Paths, EngineVersionOrderAndPruning) {
    EXPECT_GT(paths::compare_engine_versions("1.10.0", "1.9.9"), 0);
    EXPECT_LT(paths::compare_engine_versions("1.2", "1.2.0"), 0);
    EXPECT_GT(paths::compare_engine_versions("1.2.0-rc", "1.2.0-beta"), 0);
    test::TempDir home;
    test::ScopedEnv env{{"HOME", home.path().string()}, {"XDG_DATA_HOME", std::nullopt}, {"KADDIS_SMOKE_BOOT", std::nullopt}};
    auto dir = paths::engines_root() / "codex";
    for (auto v : {"0.171.0", "0.170.2", "0.9.0", "0.172.0.partial"}) fs::create_directories(dir / v);
    test::write_text(dir / "notes.txt", "x");
    paths::prune_engine_versions(paths::EngineKind::codex);
    EXPECT_TRUE(fs::exists(dir / "0.171.0"));
    EXPECT_TRUE(fs::exists(dir / "0.170.2"));
    EXPECT_FALSE(fs::exists(dir / "0.9.0"));
    EXPECT_TRUE(fs::exists(dir / "0.172.0.partial"));
    EXPECT_TRUE(fs::exists(dir / "notes.txt"));
    EXPECT_EQ(paths::pinned_engine_dir(paths::EngineKind::claude), (paths::engines_root() / "claude" / "2.1.330").string());
}

TEST(Paths, AttachmentCacheNamesAndFloatPosition) {
    fs::path cache = "/c";
    EXPECT_EQ(paths::attachment_cache_file(cache, "avatars", "u-1", 64), fs::path("/c/avatars/u-1@w64"));
    EXPECT_EQ(paths::attachment_cache_file(cache, "avatars", "u_1", std::nullopt), fs::path("/c/avatars/u_1"));
    EXPECT_EQ(paths::attachment_cache_file(cache, "a/b", "x", std::nullopt), std::nullopt);
    EXPECT_EQ(paths::attachment_cache_file(cache, "a", "x.png", std::nullopt), std::nullopt);
    EXPECT_EQ(paths::attachment_cache_file(cache, "", "x", std::nullopt), std::nullopt);
    EXPECT_TRUE(paths::attachment_cache_file(cache, "a", std::string(128, 'n'), std::nullopt));
    EXPECT_FALSE(paths::attachment_cache_file(cache, "a", std::string(129, 'n'), std::nullopt));

    std::vector<paths::MonitorArea> one{{0, 0, 1920, 1080, 1.5}};  // 1280 x 720 logical
    EXPECT_EQ(paths::float_position_from(R"({"x":100,"y":100})", one), std::make_pair(100.0, 100.0));
    EXPECT_EQ(paths::float_position_from(R"({"x":1000,"y":700})", one), std::nullopt);
    EXPECT_EQ(paths::float_position_from(R"({"x":100})", one), std::nullopt);
    EXPECT_EQ(paths::float_position_from("not json", one), std::nullopt);
    std::vector<paths::MonitorArea> two{{0, 0, 1000, 800, 1}, {1000, 0, 1000, 800, 1}};
    EXPECT_EQ(paths::float_position_from(R"({"x":900,"y":10})", two), std::nullopt);  // straddles both
    EXPECT_EQ(paths::float_position_from(R"({"x":1100,"y":10})", two), std::make_pair(1100.0, 10.0));
}

TEST(Smoke, SwitchHoldAndResultLines) {
    test::TempDir dir;
    test::ScopedEnv env{{"KADDIS_SMOKE_OUT", (dir / "out.txt").string()}};
    for (auto [v, want] : std::vector<std::pair<std::optional<std::string>, std::optional<long>>>{
             {"500000", 120000}, {"+250", 250}, {" 250 ", 250}, {"0", std::nullopt}, {"-5", std::nullopt},
             {"abc", std::nullopt}, {std::nullopt, std::nullopt}}) {
        env.set("KADDIS_SMOKE_HOLD_MS", v);
        EXPECT_EQ(paths::smoke_hold_ms(), want) << v.value_or("<unset>");
    }
    test::write_text(dir / "out.txt", "old content that is replaced");
    paths::report_smoke_result(true, paths::kSmokeOkDetail);
    EXPECT_EQ(test::read_text(dir / "out.txt"),
              "KADDIS_SMOKE_BOOT: OK \u2014 embedded Postgres up, migrations applied, main window served the bundle\n");
    paths::report_smoke_secondary();
    EXPECT_EQ(test::read_text(dir / "out.txt"), "KADDIS_SMOKE_SECONDARY: OK\n");
}
