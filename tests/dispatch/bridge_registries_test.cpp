// Record sessions (folder, replacement, 120-second expiry) and pending confirmations.
#include <gtest/gtest.h>

#include "app_bridge/commands.hpp"
#include "app_bridge/registries.hpp"
#include "context/app_context.hpp"
#include "invoke_helpers.hpp"

using namespace halvo;
using namespace halvo::dispatch;
using namespace halvo::app_bridge;
using namespace halvo::dispatch::testing;

TEST(RecordSessions, FolderOfAPagePath) {
    EXPECT_EQ(record_folder_of("one/two/page.html"), "one/two");
    EXPECT_EQ(record_folder_of("page.html"), "");
    EXPECT_EQ(record_folder_of("/page.html"), "");
    EXPECT_EQ(record_folder_of("a/"), "a");
}

TEST(RecordSessions, OnePerPageAndExpiryAfter120Seconds) {
    ManualClock clock;
    RecordSessionRegistry reg(clock);
    Uuid p = Uuid::v4();
    auto first = reg.start(p, "apps/x/index.html");
    EXPECT_EQ(first.size(), 36u);
    auto second = reg.start(p, "apps/x/other.html");  // same folder: replaces the first
    EXPECT_NE(first, second);
    EXPECT_FALSE(reg.contains(first));
    auto elsewhere = reg.start(p, "apps/y/index.html");
    EXPECT_TRUE(reg.contains(second));
    EXPECT_TRUE(reg.contains(elsewhere));
    reg.with_session(second, [](RecordSession& s) {
        EXPECT_EQ(s.folder, "apps/x");
        EXPECT_EQ(s.in_flight, 0u);
        EXPECT_EQ(s.started_at, s.last_activity_at);
    });

    clock.advance(std::chrono::seconds(1));
    auto young = reg.start(Uuid::v4(), "z/a.html");  // started 119 s before the next start
    clock.advance(std::chrono::seconds(119));
    reg.start(Uuid::v4(), "q/a.html");
    EXPECT_FALSE(reg.contains(second));  // 120 s old
    EXPECT_FALSE(reg.contains(elsewhere));
    EXPECT_TRUE(reg.contains(young));
    EXPECT_EQ(reg.size(), 2u);
}

TEST(Confirmations, OnlyTheFirstAnswerIsDelivered) {
    ConfirmationRegistry reg;
    auto slot = std::make_shared<rt::OneShot<bool>>();
    reg.add("r1", slot);
    reg.resolve("unknown", true);
    EXPECT_FALSE(slot->is_set());
    reg.resolve("r1", false);
    reg.resolve("r1", true);
    EXPECT_EQ(slot->wait_for(std::chrono::seconds(1)), false);
    EXPECT_EQ(reg.size(), 0u);
    // A waiter that has gone: the answer is dropped quietly.
    reg.add("r2", std::make_shared<rt::OneShot<bool>>());
    reg.resolve("r2", true);
}

TEST(Confirmations, TheCommandsReachTheApplicationsRegistries) {
    auto ctx = std::make_shared<context::AppContext>();
    auto sessions = std::make_shared<RecordSessionRegistry>();
    auto confirmations = std::make_shared<ConfirmationRegistry>();
    ctx->record_sessions.set(sessions);
    ctx->confirmations.set(confirmations);
    auto app = make_app(handler_of(&app_bridge::register_commands), {}, ctx);
    auto slot = std::make_shared<rt::OneShot<bool>>();
    confirmations->add("req-9", slot);
    EXPECT_EQ(call(app, "artifact_confirm_result", R"({"requestId":"req-9","ok":true})"),
              ok("null"));
    EXPECT_EQ(slot->wait_for(std::chrono::seconds(5)), true);
    EXPECT_EQ(call(app, "artifact_confirm_result", R"({"requestId":"req-9","ok":"yes"})"),
              err("invalid args `ok` for command `artifact_confirm_result`: invalid type: string "
                  "\"yes\", expected "
                  "a boolean"));

    auto started =
        call(app, "artifact_record_start",
             R"({"projectId":"67e55044-10b1-426f-9247-bb680e5fe0c8","relPath":"apps/a.html"})");
    ASSERT_TRUE(started.ok) << started.body;
    auto id = nlohmann::json::parse(started.body).get<std::string>();
    EXPECT_TRUE(sessions->contains(id));
}
