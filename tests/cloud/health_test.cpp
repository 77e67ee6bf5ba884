// The cloud-health signal: three failures in a row emit one degraded event, the first reachable
// answer one recovered event; the stream flag, races and the start-up window.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "cloud/call.hpp"
#include "cloud_fixture.hpp"

using halvo::fakes::Answer;
using halvo::fakes::FakeCloud;
using json = nlohmann::json;

namespace halvo::test {
namespace {

constexpr const char* kDown = R"({"degraded":true})";
constexpr const char* kUp = R"({"degraded":false})";

class CloudHealthSignal : public CloudTest {
  protected:
    void call(const std::string& path) {
        try {
            cloud::cloud_json_request<json>(*sessions, "GET", path);
        } catch (const std::exception&) {
        }
    }
};

TEST_F(CloudHealthSignal, ThreeFailuresEmitOneDegradedEventAndTheFirstSuccessOneRecovered) {
    fake.on("GET", "/down", Answer::json(503, "{}"));
    fake.on("GET", "/ok", Answer::json(200, "{}"));
    env.set("CLOUD_URL", fake.base_url());
    call("/down");
    call("/down");
    EXPECT_TRUE(health_events().empty());
    EXPECT_FALSE(cloud::cloud_degraded());
    // The third failure is a refused connection: transport errors count like 5xx answers.
    env.set("CLOUD_URL", "http://127.0.0.1:" + std::to_string(FakeCloud::refused_port()));
    call("/down");
    env.set("CLOUD_URL", fake.base_url());
    call("/down");
    EXPECT_EQ(health_events(), std::vector<std::string>{kDown});
    EXPECT_TRUE(cloud::cloud_degraded());
    call("/ok");
    call("/ok");
    EXPECT_EQ(health_events(), std::vector<std::string>{kUp});
    EXPECT_FALSE(cloud::cloud_degraded());
}

TEST_F(CloudHealthSignal, ClientErrorsCountAsReachable) {
    fake.on("GET", "/down", Answer::json(500, "{}"));
    call("/down");
    call("/down");
    call("/missing");  // 404
    EXPECT_EQ(cloud::cloud_health().failure_streak(), 0u);
    call("/down");
    call("/down");
    EXPECT_TRUE(health_events().empty());
    call("/down");
    EXPECT_EQ(health_events(), std::vector<std::string>{kDown});
    call("/missing");
    EXPECT_EQ(health_events(), std::vector<std::string>{kUp});
}

TEST_F(CloudHealthSignal, StreamDegradedKeepsTheSignalUp) {
    fake.on("GET", "/ok", Answer::json(200, "{}"));
    cloud::cloud_health().set_stream_degraded(true);
    cloud::emit_cloud_health();
    EXPECT_EQ(health_events(), std::vector<std::string>{kDown});
    call("/ok");
    EXPECT_TRUE(cloud::cloud_degraded());
    EXPECT_TRUE(health_events().empty());
    cloud::cloud_health().set_stream_degraded(false);
    cloud::emit_cloud_health();
    EXPECT_EQ(health_events(), std::vector<std::string>{kUp});
}

TEST_F(CloudHealthSignal, ConcurrentFailuresEmitOnce) {
    fake.on("GET", "/down", Answer::json(502, "{}"));
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([&] { call("/down"); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(health_events(), std::vector<std::string>{kDown});
    EXPECT_EQ(cloud::cloud_health().failure_streak(), 8u);
}

TEST(CloudHealthStartup, ChangesBeforeTheHandleExistsAreRecordedNotEmitted) {
    std::optional<shell::AppHandle> handle;
    cloud::CloudHealth health([&] { return handle; });
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) health.record_failure();
    health.emit();
    EXPECT_TRUE(health.last_reported());

    shell::Builder b;
    b.window({.label = "main"});
    auto app = b.build(shell::make_headless_backend());
    app.listen([&](const std::string&, const std::string& event, const std::string& payload) {
        if (event == "cloud://health") seen.push_back(payload);
    });
    handle = app;
    health.emit();  // no change since: nothing
    EXPECT_TRUE(seen.empty());
    health.record_reachable();
    health.emit();
    EXPECT_EQ(seen, std::vector<std::string>{kUp});
}

}  // namespace
}  // namespace halvo::test
