#include "platform/env.hpp"

#include <gtest/gtest.h>

#include "support/test_support.hpp"

using namespace halvo;

TEST(Env, OverridesAreHonouredOnlyBehindTheGate) {
    struct Case {
        std::optional<std::string> gate;
        std::optional<std::string> value;
        std::optional<std::string> want;
    };
    for (auto& c : std::vector<Case>{
             {std::nullopt, "https://x", std::nullopt},
             {"", "https://x", std::nullopt},
             {"  \t", "https://x", std::nullopt},
             {"0", "  https://x  ", "https://x"},  // any non-blank gate value counts, "0" too
             {"false", "https://x", "https://x"},
             {"1", "   ", std::nullopt},  // a blank value counts as unset
             {"1", std::nullopt, std::nullopt},
         }) {
        test::ScopedEnv env{{"HALVO_UNSAFE_ENV", c.gate}, {"CLOUD_URL", c.value}};
        EXPECT_EQ(platform::env_override("CLOUD_URL"), c.want) << c.gate.value_or("<unset>");
    }
}

TEST(Env, DotEnvFromNearestParentKeepsVariablesAlreadySet) {
    test::TempDir dir;
    test::write_text(dir / ".env", "# comment\nHALVO_T1=from-file\nexport HALVO_T2=\"quoted\"\nHALVO_T3=file\n");
    std::filesystem::create_directories(dir / "a" / "b");
    test::ScopedEnv env{{"HALVO_T1", std::nullopt}, {"HALVO_T2", std::nullopt}, {"HALVO_T3", "env"}};
    auto loaded = platform::load_dotenv(dir / "a" / "b");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, dir / ".env");
    EXPECT_EQ(platform::env_var("HALVO_T1"), "from-file");
    EXPECT_EQ(platform::env_var("HALVO_T2"), "quoted");
    EXPECT_EQ(platform::env_var("HALVO_T3"), "env");
}
