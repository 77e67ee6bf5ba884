// The application context: a command reaches a service set on it, gets the managed-state answer
// when the service or the context is missing, and sees a service set after the application started.
#include <gtest/gtest.h>

#include "context/app_context.hpp"
#include "dispatch/invoke_helpers.hpp"

using namespace halvo;
using namespace halvo::dispatch::testing;

namespace {

std::string uses_turn(dispatch::Call& c) {
    auto turn = c.context().channel_agent_turn.need(c);
    return *turn ? "true" : "false";
}

shell::InvokeHandler handler() {
    return handler_of([](dispatch::Registry& r) { r.add("storage_breakdown", &uses_turn); });
}

}  // namespace

TEST(AppContext, CommandsReachServicesSetOnTheContextAtAnyTime) {
    auto ctx = std::make_shared<context::AppContext>();
    auto app = make_app(handler(), {}, ctx);
    const auto missing = err(
        "command storage_breakdown needs the managed state `channel_agent_turn`, which was never "
        "registered at start-up");
    EXPECT_EQ(call(app, "storage_breakdown", "{}"), missing);
    // A service may arrive after the application was built (the index once the database is up).
    ctx->channel_agent_turn.set(std::make_shared<context::RunChannelAgentTurn>(
        [](const db::Pool&, const channels::ChannelTurnRequest&) { return std::nullopt; }));
    EXPECT_EQ(call(app, "storage_breakdown", "{}"), ok("true"));

    // An application built without a context answers that the context is missing.
    auto bare = make_app(handler());
    EXPECT_EQ(call(bare, "storage_breakdown", "{}"),
              err("command storage_breakdown needs the managed state `context`, which was never "
                  "registered at start-up"));
    EXPECT_EQ(context::of(bare), nullptr);
    EXPECT_EQ(context::of(shell::AppHandle()), nullptr);
    EXPECT_EQ(context::of(app), ctx.get());
}

TEST(AppContext, SetIfUnsetKeepsTheFirstValue) {
    context::AppContext ctx;
    auto first = std::make_shared<context::RefreshLiveSessions>();
    EXPECT_EQ(ctx.refresh_live_sessions.set_if_unset(first), first);
    EXPECT_EQ(
        ctx.refresh_live_sessions.set_if_unset(std::make_shared<context::RefreshLiveSessions>()),
        first);
    EXPECT_EQ(ctx.refresh_live_sessions.get(), first);
    EXPECT_STREQ(ctx.index.key(), "state");
}
