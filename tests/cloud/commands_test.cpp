// The cloud client's commands called through the dispatcher as a page would.
#include <gtest/gtest.h>

#include "cloud/commands.hpp"
#include "cloud/endpoint.hpp"
#include "cloud/health.hpp"
#include "dispatch/invoke_helpers.hpp"
#include "support/test_support.hpp"

namespace halvo::test {
namespace {

using dispatch::testing::call;
using dispatch::testing::ok;

TEST(CloudCommands, BaseUrlAndDegraded) {
    ScopedEnv env{{"HALVO_UNSAFE_ENV", "1"}, {"CLOUD_URL", " http://127.0.0.1:9/ "}};
    auto app =
        dispatch::testing::make_app(dispatch::testing::handler_of(&cloud::register_commands));
    EXPECT_EQ(call(app, "cloud_base_url", "{}"), ok(R"("http://127.0.0.1:9/")"));
    env.set("HALVO_UNSAFE_ENV", std::nullopt);
    EXPECT_EQ(call(app, "cloud_base_url", "{}"), ok("\"" + cloud::builtin_cloud_base_url() + "\""));

    cloud::cloud_health().reset();
    EXPECT_EQ(call(app, "cloud_degraded", "{}"), ok("false"));
    cloud::cloud_health().set_stream_degraded(true);
    EXPECT_EQ(call(app, "cloud_degraded", "{}"), ok("true"));
    cloud::cloud_health().reset();
}

}  // namespace
}  // namespace halvo::test
