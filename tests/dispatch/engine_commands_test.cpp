// The engine overview and the Claude Code sign-in terminal, with engines placed in private folders.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "dispatch/commands/engine_locate.hpp"
#include "dispatch/commands/routes.hpp"
#include "invoke_helpers.hpp"
#include "support/test_support.hpp"

using namespace halvo;
using namespace halvo::dispatch::testing;

namespace {

void make_executable(const std::filesystem::path& p,
                     const std::string& body = "#!/bin/sh\nexit 0\n") {
    std::filesystem::create_directories(p.parent_path());
    test::write_text(p, body);
    ::chmod(p.c_str(), 0755);
}

class EngineCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        env.set("XDG_DATA_HOME", (dir / "data").string());
        env.set("HOME", (dir / "home").string());
        env.set("PATH", (dir / "bin").string());
        env.set("HALVO_CLAUDE_BIN", std::nullopt);
        env.set("HALVO_CODEX_BIN", std::nullopt);
        env.set("HALVO_MANAGED_ENGINES", std::nullopt);
        env.set("HALVO_UNSAFE_ENV", std::nullopt);
        env.set("KADDIS_SMOKE_BOOT", std::nullopt);
        std::filesystem::create_directories(dir / "bin");
        app = make_app(dispatch::shell_invoke_handler());
    }
    nlohmann::json overview() {
        auto a = call(app, "engines_overview", "{}");
        EXPECT_TRUE(a.ok) << a.body;
        return nlohmann::json::parse(a.body);
    }
    std::string managed_dir(paths::EngineKind k) {
        return dispatch::engines::managed_version_dir(k);
    }

    test::TempDir dir;
    test::ScopedEnv env;
    shell::AppHandle app;
};

}  // namespace

TEST_F(EngineCommands, NeitherEngineAnywhere) {
    auto a = call(app, "engines_overview", "{}");
    ASSERT_TRUE(a.ok);
    auto data = (dir / "data" / "ai.halvo.desktop" / "engines").string();
    EXPECT_EQ(
        a.body,
        R"([{"kind":"claudeCode","label":"Claude Code","installed":false,"managed":false,"pinnedVersion":"2.1.330",)"
        R"("program":null,"onPath":false,"downloadUrls":[")" +
            dispatch::engines::engine_download_urls(paths::EngineKind::claude)[0] +
            R"("],"versionDir":")" + data + R"(/claude/2.1.330","docsUrl":")" +
            dispatch::engines::names_of(paths::EngineKind::claude).docs_url +
            R"("},{"kind":"codex","label":"Codex","installed":false,"managed":false,"pinnedVersion":"0.171.0",)"
            R"("program":null,"onPath":false,"downloadUrls":["codex-x86_64-unknown-linux-musl.tar.gz",)"
            R"("codex-code-mode-host-x86_64-unknown-linux-musl.tar.gz"],"versionDir":")" +
            data + R"(/codex/0.171.0","docsUrl":"https://github.com/openai/codex"}])");
    EXPECT_EQ(call(app, "engines_claude_sign_in_terminal", "{}"), err("claude is not installed"));
}

TEST_F(EngineCommands, WhereEachEngineWasFound) {
    // Claude Code only through its override; Codex only in a package manager's folder.
    make_executable(dir / "elsewhere" / "claude-custom");
    env.set("HALVO_CLAUDE_BIN", (dir / "elsewhere" / "claude-custom").string());
    make_executable(dir / "home" / ".local" / "bin" / "codex");
    auto o = overview();
    EXPECT_EQ(o[0]["installed"], true);
    EXPECT_EQ(o[0]["managed"], false);
    EXPECT_EQ(o[0]["program"], (dir / "elsewhere" / "claude-custom").string());
    EXPECT_EQ(o[0]["onPath"], false);
    EXPECT_EQ(o[1]["installed"], true);
    EXPECT_EQ(o[1]["onPath"], false);
    EXPECT_EQ(o[1]["program"], (dir / "home" / ".local" / "bin" / "codex").string());

    // On the PATH; and Codex's managed copy, complete with its helper, wins over the PATH.
    env.set("HALVO_CLAUDE_BIN", std::nullopt);
    make_executable(dir / "bin" / "claude");
    make_executable(dir / "bin" / "codex");
    auto codex_dir = managed_dir(paths::EngineKind::codex);
    make_executable(std::filesystem::path(codex_dir) / "codex");
    o = overview();
    EXPECT_EQ(o[0]["onPath"], true);
    EXPECT_EQ(o[0]["program"], (dir / "bin" / "claude").string());
    EXPECT_EQ(o[1]["managed"], false);  // the helper is missing: not in place
    make_executable(std::filesystem::path(codex_dir) / "codex-code-mode-host");
    o = overview();
    EXPECT_EQ(o[1]["managed"], true);
    EXPECT_EQ(o[1]["program"], codex_dir + "/codex");
    EXPECT_EQ(o[1]["onPath"], true);
    env.set("HALVO_MANAGED_ENGINES", "0");
    o = overview();
    EXPECT_EQ(o[1]["managed"], false);
    EXPECT_EQ(o[1]["program"], (dir / "bin" / "codex").string());
}

TEST(ClaudeSignIn, ScriptQuotesThePathAndPicksTheLanguage) {
    EXPECT_EQ(dispatch::shell_single_quote("it's"), R"('it'\''s')");
    EXPECT_EQ(
        dispatch::claude_sign_in_script("/opt/o'neil/claude", false),
        R"(DISABLE_AUTOUPDATER=1 '/opt/o'\''neil/claude' auth login; echo ''; )"
        R"(echo 'You can close this window and go back to Kaddis.'; exec "${SHELL:-/bin/sh}")");
    EXPECT_NE(dispatch::claude_sign_in_script("c", true).find(
                  "'Pode fechar esta janela e voltar para o Kaddis.'"),
              std::string::npos);
}

TEST_F(EngineCommands, SignInOpensATerminalRunningTheScript) {
    auto exe = dir / "o'neil" / "claude";
    make_executable(exe);
    env.set("HALVO_CLAUDE_BIN", exe.string());
    auto seen = dir / "terminal-args";
    make_executable(
        dir / "bin" / "x-terminal-emulator",
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + seen.string() + "'\n");
    EXPECT_EQ(call(app, "engines_claude_sign_in_terminal", "{}"), ok("null"));
    for (int i = 0; i < 200 && !std::filesystem::exists(seen); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(test::read_text(seen),
              "-e\n/bin/sh\n-c\n" + dispatch::claude_sign_in_script(exe.string(), false) + "\n");
}
