// Claude Code sign-in terminal: quoting, the command text and the terminal started for it.
#include "engines/sign_in_terminal.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "copy/language.hpp"
#include "core/error.hpp"
#include "support/test_support.hpp"

using namespace halvo;
namespace fs = std::filesystem;

TEST(SignInTerminal, Quoting) {
    EXPECT_EQ(engines::powershell_quote("C:\\Users\\O'Brien\\claude.exe"),
              "'C:\\Users\\O''Brien\\claude.exe'");
    EXPECT_EQ(engines::powershell_quote(""), "''");
    EXPECT_EQ(engines::sh_quote("/home/o'brien/claude"), "'/home/o'\\''brien/claude'");
    EXPECT_EQ(engines::powershell_sign_in_command("C:\\a'b\\claude.exe", engines::kSignInDoneEn),
              "$env:DISABLE_AUTOUPDATER='1'; & 'C:\\a''b\\claude.exe' auth login; Write-Host ''; "
              "Write-Host "
              "'You can close this window and go back to Kaddis.'");
}

namespace {
struct Env {
    test::TempDir tmp;
    test::ScopedEnv env{{"PATH", (tmp / "bin").string()},
                        {"HOME", (tmp / "home").string()},
                        {"XDG_DATA_HOME", (tmp / "xdg").string()},
                        {"KADDIS_SMOKE_BOOT", std::nullopt},
                        {"HALVO_CLAUDE_BIN", std::nullopt},
                        {"LANGUAGE", std::nullopt},
                        {"LC_ALL", std::nullopt},
                        {"LC_MESSAGES", std::nullopt},
                        {"LANG", "en_US.UTF-8"}};
    Env() { copy::reset_ui_language_cache(); }
    ~Env() { copy::reset_ui_language_cache(); }
    void exe(const fs::path& p, const std::string& body) {
        fs::create_directories(p.parent_path());
        test::write_text(p, "#!/bin/sh\n" + body);
        fs::permissions(p, fs::perms::owner_all);
    }
    std::string wait_for(const fs::path& p) {
        for (int i = 0; i < 200 && !fs::exists(p); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return fs::exists(p) ? test::read_text(p) : "";
    }
};
}  // namespace

TEST(SignInTerminal, NotInstalled) {
    Env e;
    try {
        engines::claude_sign_in_terminal();
        FAIL();
    } catch (const Error& err) {
        EXPECT_EQ(err.display(), "claude is not installed");
    }
}

TEST(SignInTerminal, OpensATerminalRunningTheEnginesSignIn) {
    Env e;
    auto claude = e.tmp / "it's here" / "claude";
    e.exe(claude, "");
    e.env.set("HALVO_CLAUDE_BIN", claude.string());
    auto out = e.tmp / "terminal-args";
    e.exe(e.tmp / "bin" / "x-terminal-emulator",
          "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out.string() + "'\n");
    copy::remember_ui_locale("pt-BR");
    engines::claude_sign_in_terminal();
    auto args = e.wait_for(out);
    EXPECT_EQ(args,
              "-e\nsh\n-c\n" + engines::sh_sign_in_command(claude, engines::kSignInDonePt) + "\n");
    EXPECT_NE(args.find("'" + (e.tmp / "it'\\''s here" / "claude").string() + "' auth login"),
              std::string::npos);
}
