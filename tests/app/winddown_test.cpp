#include "app/winddown.hpp"

#include <gtest/gtest.h>

#include "app/services.hpp"
#include "context/app_context.hpp"
#include "core/lifecycle.hpp"
#include "shell/backend.hpp"

using namespace halvo;

TEST(WindDown, LastPrimaryWindowRuleComparesWholeLabels) {
    struct Case {
        std::string closed;
        std::vector<std::string> open;
        bool last;
    };
    for (auto& c : std::vector<Case>{
             {"main", {"circle_hud", "circle_ring", "meeting_float"}, true},
             {"main", {"doc-1"}, false},
             {"doc-1", {}, true},
             {"circle_hud", {}, false},  // auxiliary windows never end the application
             {"meeting_notify", {}, false},
             {"circle_hudx", {"circle_ring"}, true},  // a longer label is a primary window
             {"main", {"circle_hudx"}, false},
         })
        EXPECT_EQ(app::is_last_primary_window(c.closed, c.open), c.last) << c.closed;
}

TEST(WindDown, ClosingThePrimaryWindowsExitsOnceAndRunsTheStoppingSteps) {
    int engine_stops = 0, sync_stops = 0;
    auto hooks = std::make_shared<app::Services>();
    hooks->stop_all_engines = [&](std::chrono::milliseconds l) {
        EXPECT_EQ(l, std::chrono::seconds(3));
        ++engine_stops;
    };
    hooks->stop_sync_scheduler = [&](std::chrono::milliseconds) { ++sync_stops; };
    auto ctx = std::make_shared<context::AppContext>();
    ctx->app_hooks.set(hooks);
    shell::Builder b;
    b.context(ctx);
    b.window({.label = "main"}).window({.label = "doc-1"}).window({.label = "circle_hud"});
    auto handle = b.build(shell::make_headless_backend());
    handle.run_on_main([handle] { handle.close_window("doc-1"); });
    handle.run_on_main([handle] { handle.close_window("main"); });
    int code = shell::run(handle, app::on_run_event);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(lifecycle::shutting_down());
    EXPECT_TRUE(lifecycle::db_supervisor_stop());
    EXPECT_EQ(engine_stops, 2);  // at the exit request and at the exit
    EXPECT_EQ(sync_stops, 1);
    EXPECT_TRUE(handle.has_window("circle_hud"));
}
