// The navigation guard's decision table (this shell's origins and the http-served form) and the
// refusal log: summaries without outside hosts, the cap of 20 warnings.
#include <gtest/gtest.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "core/log.hpp"
#include "schemes/navigation.hpp"
#include "schemes/url.hpp"

using namespace halvo;
using schemes::navigation_allowed;

namespace {

const std::string kToken(40, '7');

TEST(NavigationGuard, DecisionTable) {
    struct Case {
        std::string url;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"about:blank", true},
        {"about://x", true},
        {"halvo-app://localhost/", true},
        {"halvo-app://localhost/index.html#/docs", true},
        {"halvo-app://localhost:8080/", false},
        {"halvo-app://other/", false},
        {"halvo-app:/index.html", false},
        {"halvo-preview://" + kToken + "/index.html", true},
        {"halvo-preview://" + kToken.substr(1) + "/index.html", false},
        {"halvo-preview://" + kToken + "7/index.html", false},
        {"halvo-preview://" + std::string(40, 'A') + "/x", false},
        {"halvo-preview://localhost/" + kToken + "/x", false},
        {"halvo-file://localhost/0d8c2d9e-0000-4000-8000-000000000000/a.png", false},
        {"https://example.com/", false},
        {"http://localhost/", false},
        {"http://halvo-preview.localhost/x", false},
        {"file:///etc/passwd", false},
        {"data:text/html,<b>x</b>", false},
        {"blob:halvo-app://localhost/1234", false},
        {"javascript:alert(1)", false},
        {"not a url", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(navigation_allowed(c.url), c.allowed) << c.url;
}

TEST(NavigationGuard, HttpServedShellForm) {
    schemes::ShellOrigins o{.http_asset_host = "halvo-app.localhost", .http_preview_origin = true};
    struct Case {
        std::string url;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"http://halvo-app.localhost/index.html", true},
        {"https://halvo-app.localhost/index.html", true},
        {"https://HALVO-APP.localhost/", true},
        {"http://halvo-app.localhost:80/", true},
        {"http://halvo-app.localhost:8080/", false},
        {"https://halvo-app.localhost:444/", false},
        {"http://halvo-preview.localhost/" + kToken + "/x", true},
        {"https://halvo-preview.localhost/" + kToken + "/x", false},
        {"https://evil.example/", false},
    };
    for (const auto& c : cases) EXPECT_EQ(navigation_allowed(c.url, o), c.allowed) << c.url;
}

TEST(NavigationGuard, SummariesWithholdOutsideHosts) {
    EXPECT_EQ(schemes::navigation_summary("https://secret.example/path?q#f"),
              "https://<host withheld>");
    EXPECT_EQ(schemes::navigation_summary("http://localhost:9999/x"), "http://localhost");
    EXPECT_EQ(schemes::navigation_summary("halvo-file://localhost/a"), "halvo-file://localhost");
    EXPECT_EQ(schemes::navigation_summary("http://halvo-preview.localhost/a"),
              "http://halvo-preview.localhost");
    EXPECT_EQ(schemes::navigation_summary("data:text/html,hi"), "data:");
    EXPECT_EQ(schemes::navigation_summary("file:///etc/passwd"), "file:");
}

TEST(NavigationGuard, TwentyWarningsThenDebug) {
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(100);
    sink->set_formatter(
        std::make_unique<spdlog::pattern_formatter>("%l|%v", spdlog::pattern_time_type::local, ""));
    auto logger = log::get("halvo_lib::protocol");
    logger->sinks().push_back(sink);
    auto old_level = logger->level();
    logger->set_level(spdlog::level::debug);

    schemes::NavigationRefusals refusals;
    for (int i = 0; i < 19; ++i) refusals.log("main", "https://a.example/");
    EXPECT_EQ(sink->last_formatted().size(), 19u);
    refusals.log("main", "https://a.example/");
    auto lines = sink->last_formatted();
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[19], "warning|navigation refused in webview main: https://<host withheld>");
    EXPECT_EQ(
        lines[20],
        "warning|navigation refusals capped at 20 for this process; further ones log at debug");
    refusals.log("preview", "halvo-file://localhost/x");
    lines = sink->last_formatted();
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[21], "debug|navigation refused in webview preview: halvo-file://localhost");
    EXPECT_EQ(refusals.count(), 21u);

    logger->set_level(old_level);
    logger->sinks().pop_back();
}

TEST(NavigationGuard, HookLogsWhatItRefuses) {
    auto hook = schemes::navigation_guard_hook();
    EXPECT_TRUE(hook("main", "halvo-app://localhost/"));
    EXPECT_FALSE(hook("main", "https://example.com/"));
}

TEST(Urls, ParseAndDecode) {
    auto u = schemes::parse_url("HTTPS://User@Example.COM:443/a/b?x=1#frag");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->scheme, "https");
    EXPECT_EQ(u->host, "example.com");
    EXPECT_EQ(u->port, std::nullopt);
    EXPECT_EQ(u->path, "/a/b");
    EXPECT_EQ(u->query, "x=1");
    EXPECT_EQ(u->fragment, "frag");
    EXPECT_EQ(schemes::parse_url("halvo-preview://ABC/x")->host, "ABC");
    EXPECT_FALSE(schemes::parse_url("http://x:99999/"));
    EXPECT_FALSE(schemes::parse_url("1http://x/"));
    EXPECT_EQ(schemes::percent_decode("a%2fb%zz%4+%"), "a/b%zz%4+%");
    EXPECT_EQ(schemes::decode_path_segments("//a//%2F/"), (std::vector<std::string>{"a", "/"}));
    EXPECT_FALSE(schemes::decode_path_segments("/a/%C3"));
}

}  // namespace
