// Engine install status records: what is found where, and the managed install's rules.
#include "engines/install_status.hpp"

#include <gtest/gtest.h>

#include "support/test_support.hpp"

using namespace halvo;
using engines::EngineInstallStatus;
namespace fs = std::filesystem;

namespace {

void make_exe(const fs::path& p) {
    fs::create_directories(p.parent_path());
    test::write_text(p, "#!/bin/sh\n");
    fs::permissions(p, fs::perms::owner_all);
}

struct Env {
    test::TempDir tmp;
    test::ScopedEnv env{
        {"XDG_DATA_HOME", (tmp / "xdg").string()}, {"HOME", (tmp / "home").string()},
        {"PATH", (tmp / "bin").string()},          {"KADDIS_SMOKE_BOOT", std::nullopt},
        {"HALVO_CLAUDE_BIN", std::nullopt},        {"HALVO_CODEX_BIN", std::nullopt},
        {"HALVO_MANAGED_ENGINES", std::nullopt}};
    fs::path engines = tmp / "xdg" / "ai.halvo.desktop" / "engines";
};

}  // namespace

TEST(EngineInstallStatus, NothingInstalled) {
    Env e;
    auto list = engines::engine_install_statuses();
    ASSERT_EQ(list.size(), 2u);
    auto& c = list[0];
    EXPECT_EQ(c.kind, "claudeCode");
    EXPECT_FALSE(c.installed);
    EXPECT_FALSE(c.managed);
    EXPECT_EQ(c.program, std::nullopt);
    EXPECT_FALSE(c.on_path);
    EXPECT_EQ(c.version_dir, (e.engines / "claude" / "2.1.330").string());
    EXPECT_EQ(c.download_urls.size(), 1u);
    EXPECT_EQ(list[1].download_urls.size(), 2u);
    auto text = rec::write(list[1]);
    EXPECT_EQ(
        text.rfind(R"({"kind":"codex","label":"Codex","installed":false,"managed":false,)"
                   R"("pinnedVersion":"0.171.0","program":null,"onPath":false,"downloadUrls":[)",
                   0),
        0u)
        << text;
    EXPECT_EQ(text.find(' '), std::string::npos);
}

TEST(EngineInstallStatus, EnvironmentExecutableIsNotManaged) {
    Env e;
    make_exe(e.tmp / "elsewhere" / "claude");
    e.env.set("HALVO_CLAUDE_BIN", (e.tmp / "elsewhere" / "claude").string());
    make_exe(e.tmp / "bin" / "claude");
    auto s = engines::engine_install_status(paths::EngineKind::claude);
    EXPECT_TRUE(s.installed);
    EXPECT_FALSE(s.managed);
    EXPECT_EQ(s.program, (e.tmp / "elsewhere" / "claude").string());
    EXPECT_TRUE(s.on_path);
}

TEST(EngineInstallStatus, ManagedInstallRules) {
    Env e;
    make_exe(e.engines / "claude" / "2.1.330" / "claude");
    auto s = engines::engine_install_status(paths::EngineKind::claude);
    EXPECT_TRUE(s.managed);
    EXPECT_EQ(s.program, (e.engines / "claude" / "2.1.330" / "claude").string());

    e.env.set("HALVO_MANAGED_ENGINES", "0");
    EXPECT_FALSE(engines::engine_install_status(paths::EngineKind::claude).managed);
    e.env.set("HALVO_MANAGED_ENGINES", std::nullopt);

    // Codex without its companion program is not a complete install.
    make_exe(e.engines / "codex" / "0.171.0" / "codex");
    EXPECT_FALSE(engines::engine_install_status(paths::EngineKind::codex).managed);
    make_exe(e.engines / "codex" / "0.171.0" / "codex-code-mode-host");
    EXPECT_TRUE(engines::engine_install_status(paths::EngineKind::codex).managed);
}
