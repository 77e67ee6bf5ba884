#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "shell/backend.hpp"
#include "shell/opener.hpp"

using namespace halvo::shell;

namespace {
struct Counter {
    int n = 0;
};
}  // namespace

TEST(HeadlessShell, BuildsWindowsRunsSetupLoadsPageAndExitsWithCode) {
    std::vector<std::string> events;
    std::atomic<bool> loaded{false};
    int setups = 0;
    Builder b;
    b.window({.label = "main"})
        .assets([](const std::string& path) -> std::optional<Asset> {
            if (path == "index.html") return Asset{"text/html", "<html></html>"};
            return std::nullopt;
        })
        .setup([&](const AppHandle&) { ++setups; })
        .on_page_load([&](const AppHandle& app, const std::string& label, PageLoadStage stage) {
            if (label == "main" && stage == PageLoadStage::finished) {
                loaded = true;
                app.request_exit(7);
            }
        });
    auto app = b.build(make_headless_backend());
    EXPECT_TRUE(app.has_window("main"));
    EXPECT_EQ(setups, 1);
    int code = run(app, [&](const AppHandle&, const RunEvent& ev) {
        events.push_back(ev.kind == RunEventKind::exit_requested ? "exit_requested"
                         : ev.kind == RunEventKind::exit         ? "exit"
                                                                 : "other");
    });
    EXPECT_TRUE(loaded);
    EXPECT_EQ(code, 7);
    EXPECT_EQ(events, (std::vector<std::string>{"other", "exit_requested", "exit"}));
}

TEST(HeadlessShell, SchemesAndEventsReachTheirTargets) {
    Builder b;
    b.window({.label = "main"}).register_scheme(
        "halvo-test", [](const AppHandle&, SchemeRequest req, SchemeResponder respond) {
            respond({200, {{"Content-Type", "text/plain"}}, "got " + req.url});
        });
    auto app = b.build(make_headless_backend());
    SchemeResponse got;
    app.fetch({.url = "halvo-test://localhost/x"}, [&](SchemeResponse r) { got = r; });
    EXPECT_EQ(got.body, "got halvo-test://localhost/x");
    app.fetch({.url = "nope://x"}, [&](SchemeResponse r) { got = r; });
    EXPECT_EQ(got.status, 404);

    std::vector<std::string> seen;
    app.listen([&](const std::string& label, const std::string& ev, const std::string& payload) {
        seen.push_back(label + "|" + ev + "|" + payload);
    });
    app.emit("local-index://up", "null");
    app.emit_to("main", "x://y", "1");
    EXPECT_EQ(seen, (std::vector<std::string>{"|local-index://up|null", "main|x://y|1"}));
}

TEST(Opener, LinkClicksThatLeaveTheWebView) {
    struct Case {
        LinkClick click;
        bool opens;
    };
    for (auto& c : std::vector<Case>{
             {{"https://example.com", true}, true},
             {{"mailto:a@b.c", true}, true},
             {{"tel:+551199", true}, true},
             {{"https://example.com", false}, false},  // same-window left click: the guard decides
             {{"https://example.com", false, 1, true}, true},
             {{"https://example.com", false, 1, false, true}, true},
             {{"https://example.com", true, 1, false, false, true}, false},  // Alt held
             {{"https://example.com", true, 1, false, false, false, true}, false},  // Meta held
             {{"https://example.com", true, 2}, false},  // not the left button
             {{"halvo-app://localhost/x", true}, false},
             {{"file:///etc/passwd", true, 1, true}, false},
             {{"javascript:alert(1)", false, 1, true}, false},
         })
        EXPECT_EQ(opener_takes_click(c.click), c.opens) << c.click.url;
}
