// The circle ring hide step: nothing without the ring window; the window is hidden, not closed.
#include "live/circle_ring.hpp"

#include <gtest/gtest.h>

#include "shell/backend.hpp"

using namespace halvo;

TEST(CircleRing, HideLeavesTheWindowAndIgnoresAMissingOne) {
    shell::Builder b;
    b.window({.label = "main"});
    auto app = b.build(shell::make_headless_backend());
    live::hide_circle_ring_window(app);  // no ring window: nothing happens
    app.create_window({.label = "circle_ring", .visible = false});
    app.request_exit(0);
    shell::run(app, [](const shell::AppHandle&, const shell::RunEvent&) {});
    ASSERT_TRUE(app.has_window("circle_ring"));
    live::hide_circle_ring_window(app);
    EXPECT_TRUE(app.has_window("circle_ring"));
}
