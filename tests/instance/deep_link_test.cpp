// The deep-link facility, the parked deep-link file and the primary's answer to a second launch.
#include "instance/deep_link.hpp"

#include <gtest/gtest.h>

#include "context/app_context.hpp"
#include "instance/second_launch.hpp"
#include "shell/backend.hpp"
#include "support/log_capture.hpp"
#include "support/test_support.hpp"

using namespace halvo;
namespace fs = std::filesystem;

namespace {

struct App {
    shell::AppHandle app;
    std::vector<std::string> events;
    explicit App(bool with_main = true) {
        shell::Builder b;
        if (with_main) b.window({.label = "main"});
        b.context(std::make_shared<context::AppContext>());
        app = b.build(shell::make_headless_backend());
        context::of(app)->deep_links.set(std::make_shared<instance::DeepLinks>());
        app.listen([this](const std::string&, const std::string& ev, const std::string& payload) {
            events.push_back(ev + " " + payload);
        });
    }
    // Runs what was posted to the main loop so far.
    void drain() {
        app.request_exit(0);
        shell::run(app, [](const shell::AppHandle&, const shell::RunEvent&) {});
    }
};

}  // namespace

TEST(DeepLinks, UrlRecognition) {
    std::vector<std::string> schemes = {"halvo"};
    struct Case {
        const char* arg;
        std::optional<std::string> want;
    };
    for (auto c :
         {Case{"halvo://doc/1", "halvo://doc/1"}, Case{"HALVO://doc/1", "halvo://doc/1"},
          Case{"  halvo:x \n", "halvo:x"}, Case{"https://example.com", std::nullopt},
          Case{"halvo", std::nullopt}, Case{"://x", std::nullopt}, Case{"1halvo://x", std::nullopt},
          Case{"halvo://a\nb", std::nullopt}, Case{"--flag", std::nullopt}})
        EXPECT_EQ(instance::deep_link_url(c.arg, schemes), c.want) << c.arg;
}

TEST(DeepLinks, TakesExactlyProgramAndOneLink) {
    App a;
    auto links = context::of(a.app)->deep_links.get();
    EXPECT_FALSE(links->handle_args(a.app, {"/bin/halvo"}));
    EXPECT_FALSE(links->handle_args(a.app, {"/bin/halvo", "halvo://a", "halvo://b"}));
    EXPECT_FALSE(links->handle_args(a.app, {"/bin/halvo", "mailto:x@y"}));
    EXPECT_TRUE(a.events.empty());
    EXPECT_TRUE(links->handle_args(a.app, {"/bin/halvo", "halvo://doc/\"q\""}));
    EXPECT_EQ(a.events,
              std::vector<std::string>{"deep-link://new-url [\"halvo://doc/\\\"q\\\"\"]"});
    EXPECT_EQ(links->current(), "halvo://doc/\"q\"");
}

TEST(ParkedDeepLink, ReadRules) {
    const std::uint64_t now = 1'000'000;
    using Args = std::vector<std::string>;
    struct Case {
        std::string content;
        std::optional<std::uint64_t> now;
        std::optional<Args> want;
    };
    const Case cases[] = {
        {"999700\n/p\nhalvo://x", now, Args{"/p", "halvo://x"}},   // exactly 300 s old
        {"999699\n/p\nhalvo://x", now, std::nullopt},              // 301 s
        {"2000000\n/p\nhalvo://x", now, Args{"/p", "halvo://x"}},  // in the future: age 0
        {" +999990 \r\n/p\r\nhalvo://x\r\n", now, Args{"/p", "halvo://x"}},
        {"5\n/p\nhalvo://x", std::nullopt, Args{"/p", "halvo://x"}},  // clock before the epoch
        {"abc\n/p\nhalvo://x", now, std::nullopt},
        {"+\n/p\nhalvo://x", now, std::nullopt},
        {"\n/p\nhalvo://x", now, std::nullopt},
        {"99999999999999999999\n/p", now, std::nullopt},
        {"999990", now, std::nullopt},  // no argument lines
        {"999990\n", now, std::nullopt},
    };
    for (auto& c : cases)
        EXPECT_EQ(instance::read_parked_deeplink(c.content, c.now), c.want) << c.content;
}

TEST(ParkedDeepLink, DeliveredOnceAndDeletedEvenWhenDropped) {
    test::TempDir tmp;
    App a;
    auto file = tmp / "pending-deeplink";
    instance::park_deeplink(file, 1000, {"/p", "halvo://doc/7"});
    EXPECT_EQ(test::read_text(file), "1000\n/p\nhalvo://doc/7");
    testing::internal::CaptureStderr();
    instance::deliver_parked_deeplink_from(a.app, file, 1100);
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "halvo: delivering a deep link a secondary launch parked while this process booted\n");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(a.events, std::vector<std::string>{"deep-link://new-url [\"halvo://doc/7\"]"});

    instance::park_deeplink(file, 1000, {"/p", "halvo://doc/8"});
    instance::deliver_parked_deeplink_from(a.app, file, 1301);  // stale
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(a.events.size(), 1u);

    // Damaged (not UTF-8, no stamp, a stamp and nothing else): not delivered, said once, and kept
    // beside for diagnosis rather than read again at every start or overwritten.
    for (std::string damaged :
         {std::string("1000\n/p\nhalvo://\xff"), std::string("garbage\n/p"), std::string("1000")}) {
        test::write_text(file, damaged);
        test::LogCapture logs;
        instance::deliver_parked_deeplink_from(a.app, file, 1100);
        EXPECT_FALSE(fs::exists(file));
        auto aside = file;
        aside += ".damaged-1100";
        EXPECT_EQ(test::read_text(aside), damaged);
        fs::remove(aside);
        ASSERT_EQ(logs.lines().size(), 1u);
        EXPECT_NE(logs.lines()[0].find("is damaged; kept it as " + aside.string()),
                  std::string::npos)
            << logs.lines()[0];
        instance::deliver_parked_deeplink_from(a.app, file, 1100);
        EXPECT_EQ(logs.lines().size(), 1u);
    }
    EXPECT_EQ(a.events.size(), 1u);
}

TEST(OnSecondLaunch, DeliversTheLinkAndKeepsTheMainWindow) {
    App a;
    instance::on_second_launch(a.app, {"/p", "halvo://doc/1"}, "/");
    a.drain();
    EXPECT_EQ(a.events, std::vector<std::string>{"deep-link://new-url [\"halvo://doc/1\"]"});
    EXPECT_TRUE(a.app.has_window("main"));
}

TEST(DeepLinks, RegisteredOnDemandWhenTheStartUpDidNot) {
    shell::Builder b;
    b.context(std::make_shared<context::AppContext>());
    auto app = b.build(shell::make_headless_backend());
    std::vector<std::string> events;
    app.listen([&](const std::string&, const std::string& ev, const std::string& p) {
        events.push_back(ev + " " + p);
    });
    test::TempDir tmp;
    instance::park_deeplink(tmp / "pending-deeplink", 1000, {"/p", "halvo://x"});
    testing::internal::CaptureStderr();
    instance::deliver_parked_deeplink_from(app, tmp / "pending-deeplink", 1000);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(events, std::vector<std::string>{"deep-link://new-url [\"halvo://x\"]"});
    EXPECT_EQ(context::of(app)->deep_links.get()->current(), "halvo://x");
}

TEST(OnSecondLaunch, RebuildsAMissingMainWindow) {
    App a(false);
    testing::internal::CaptureStdout();
    instance::on_second_launch(a.app, {"/p"}, "/");
    a.drain();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(a.app.has_window("main"));
    EXPECT_TRUE(a.events.empty());
}
