#include "app/startup.hpp"

#include <gtest/gtest.h>

#include "halvo/build_settings.hpp"
#include "support/test_support.hpp"

using namespace halvo;

TEST(Startup, EndpointGuardAndConfigLine) {
    const std::string builtin = build::kCloudUrl;
    struct Case {
        std::optional<std::string> gate;
        std::optional<std::string> cloud;
        bool warns;
        const char* overrides;
    };
    for (auto& c : std::vector<Case>{
             {std::nullopt, "https://elsewhere", false, "off"},  // ignored without the gate
             {" ", "https://elsewhere", false, "off"},
             {"1", builtin, false, "on"},
             {"1", "  ", false, "on"},
             {"0", "https://elsewhere", true, "on"},
         }) {
        test::ScopedEnv env{{"HALVO_UNSAFE_ENV", c.gate}, {"CLOUD_URL", c.cloud}, {"WORKOS_CLIENT_ID", std::nullopt}};
        auto ep = app::resolve_endpoints();
        std::string warning;
        EXPECT_TRUE(app::endpoint_guard(ep, warning));
        EXPECT_EQ(!warning.empty(), c.warns) << warning;
        if (c.warns) {
            EXPECT_EQ(warning, "halvo: \u26a0\ufe0f  HALVO_UNSAFE_ENV set \u2014 release build using overridden config (client: " +
                                   std::string(build::kWorkosClientId) + ", cloud: https://elsewhere)");
            EXPECT_EQ(app::config_line(), "halvo: config: cloud=https://elsewhere (env overrides on)");
        } else {
            EXPECT_EQ(app::config_line(), "halvo: config: cloud=" + builtin + " (env overrides " + c.overrides + ")");
        }
    }
    // A resolved endpoint off the production values without the gate is refused.
    std::string warning;
    EXPECT_FALSE(app::endpoint_guard({build::kWorkosClientId, "https://staging.example"}, warning));
}
