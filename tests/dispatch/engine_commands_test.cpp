// The engine commands through the dispatcher (the engines module's own tests cover the lookups).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engines/commands.hpp"
#include "invoke_helpers.hpp"
#include "support/test_support.hpp"

using namespace halvo;
using namespace halvo::dispatch::testing;

TEST(EngineCommands, OverviewAndSignInWithNoEngineAnywhere) {
    test::TempDir dir;
    test::ScopedEnv env{
        {"XDG_DATA_HOME", (dir / "data").string()}, {"HOME", (dir / "home").string()},
        {"PATH", (dir / "bin").string()},           {"HALVO_CLAUDE_BIN", std::nullopt},
        {"HALVO_CODEX_BIN", std::nullopt},          {"HALVO_UNSAFE_ENV", std::nullopt},
        {"KADDIS_SMOKE_BOOT", std::nullopt}};
    auto app = make_app(dispatch::testing::handler_of(&engines::register_commands));
    auto a = call(app, "engines_overview", "{}");
    ASSERT_TRUE(a.ok) << a.body;
    auto list = nlohmann::json::parse(a.body);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["kind"], "claudeCode");
    EXPECT_EQ(list[1]["kind"], "codex");
    for (const auto& e : list) {
        EXPECT_EQ(e["installed"], false);
        EXPECT_EQ(e["managed"], false);
        EXPECT_TRUE(e["program"].is_null());
        EXPECT_EQ(e["onPath"], false);
    }
    EXPECT_EQ(list[0]["pinnedVersion"], "2.1.330");
    EXPECT_EQ(list[1]["downloadUrls"].size(), 2u);
    EXPECT_EQ(call(app, "engines_claude_sign_in_terminal", "{}"), err("claude is not installed"));
}
