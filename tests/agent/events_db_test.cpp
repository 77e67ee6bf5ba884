// Storing agent events and sending them to the front end, against the real server.
#include <gtest/gtest.h>

#include <mutex>

#include <nlohmann/json.hpp>

#include "agent/events.hpp"
#include "thread_rows.hpp"

using namespace halvo;
namespace ev = records::event;

namespace {

records::AgentEvent asset_touched(std::optional<std::string> turn = std::nullopt) {
    return {ev::AssetTouched{std::move(turn), {"file", "created", "/tmp/x.txt", {}, "mcp"}}};
}

class Events : public test::ThreadFixture {
  protected:
    void SetUp() override {
        ThreadFixture::SetUp();
        app = app_with_state();
        app.listen([this](const std::string&, const std::string& name, const std::string& body) {
            std::lock_guard lk(mu);
            if (name != "agent://event") return;
            sent.push_back(nlohmann::json::parse(body));
            raw.push_back(body);
        });
        add_thread({.id = "t1", .owner = "user_1"});
    }
    std::vector<nlohmann::json> take_sent() {
        std::lock_guard lk(mu);
        return std::exchange(sent, {});
    }
    std::vector<std::string> stored_kinds(const std::string& thread) {
        std::vector<std::string> out;
        for (const auto& r : server.pool().query(
                 "select kind from agent_events where thread_id = $1 order by id", {thread}))
            out.push_back(r.text("kind"));
        return out;
    }

    shell::AppHandle app;
    std::mutex mu;
    std::vector<nlohmann::json> sent;
    std::vector<std::string> raw;
};

}  // namespace

TEST_F(Events, AStoredEventKeepsItsKindTurnAndWholePayloadAndTouchesTheThread) {
    server.pool().execute(
        "update agent_threads set updated_at = '2020-01-01 00:00:00+00' where id = 't1'");
    const records::AgentEvent events[] = {
        asset_touched(),
        asset_touched("turn-7"),
        {ev::ItemCompleted{"turn-8", {records::item::AgentMessage{"i1", "hi"}}}},
        {ev::UserMessage{.text = "hello"}},
        {ev::Error{"boom", std::nullopt}},
    };
    std::vector<std::int64_t> ids;
    for (const auto& e : events) ids.push_back(agent::insert_agent_event(state->pool, "t1", e));
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));

    auto rows = server.pool().query(
        "select id, turn_id, kind, payload from agent_events where thread_id = 't1' order by id");
    ASSERT_EQ(rows.size(), 5u);
    const std::optional<std::string> turns[] = {std::nullopt, "turn-7", "turn-8", std::nullopt,
                                                std::nullopt};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].int64("id"), ids[i]);
        EXPECT_EQ(rows[i].opt_text("turn_id"), turns[i]) << i;
        EXPECT_EQ(rows[i].text("kind"), records::event_kind(events[i]));
        EXPECT_EQ(nlohmann::json::parse(rows[i].json("payload")),
                  nlohmann::json::parse(rec::write(events[i])));
    }
    EXPECT_EQ(nlohmann::json::parse(rows[0].json("payload")),
              nlohmann::json::parse(R"({"kind":"assetTouched","turnId":null,"asset":{"kind":"file",
              "action":"created","target":"/tmp/x.txt","source":"mcp"}})"));
    EXPECT_TRUE(server.pool()
                    .query_one("select updated_at > now() - interval '1 hour' as touched from "
                               "agent_threads where id = 't1'")
                    .boolean("touched"));
}

TEST_F(Events, AnEventOfAThreadThatDoesNotExistIsRefusedAndLeavesNoRow) {
    EXPECT_ANY_THROW(agent::insert_agent_event(state->pool, "missing", asset_touched()));
    EXPECT_EQ(server.pool().query_one("select count(*) as n from agent_events").int64("n"), 0);
}

TEST_F(Events, AnEventWhoseThreadCannotBeStampedLeavesNoRow) {
    server.pool().execute(
        "create function refuse_stamp() returns trigger language plpgsql as $$ begin raise "
        "exception 'refused'; end $$");
    server.pool().execute(
        "create trigger refuse_thread_stamp before update on agent_threads for each row execute "
        "function refuse_stamp()");
    EXPECT_ANY_THROW(agent::insert_agent_event(state->pool, "t1", asset_touched()));
    EXPECT_EQ(server.pool().query_one("select count(*) as n from agent_events").int64("n"), 0);
}

TEST_F(Events, OnlyFinalKindsAreStoredAndEveryEventIsSentWithItsIdOrNull) {
    const records::AgentEvent kept[] = {
        {ev::UserMessage{.text = "hi"}},
        {ev::TurnCompleted{"turn-1", "completed", std::nullopt, std::nullopt}},
        {ev::ItemCompleted{"turn-1", {records::item::AgentMessage{"i1", "hi"}}}},
        {ev::ApprovalRequested{"turn-1", {"r1", "command", "i1", {}, {}, {}, {}}}},
        {ev::ApprovalResolved{"r1", "accept"}},
        {ev::QuestionAsked{"turn-1", {"q1", {}}}},
        {ev::QuestionAnswered{"q1", {}}},
        {ev::Compacted{"auto", {}, {}, {}}},
        asset_touched(),
        {ev::Error{"boom", std::nullopt}},
    };
    const records::AgentEvent streamed[] = {
        {ev::ThreadStatus{"running", std::nullopt}},
        {ev::ThreadArchived{true, std::nullopt}},
        {ev::TurnStarted{"turn-1"}},
        {ev::TextDelta{"turn-1", "i1", "h"}},
        {ev::ReasoningDelta{"turn-1", "i1", "h"}},
        {ev::CommandOutputDelta{"turn-1", "i1", "h"}},
        {ev::ItemStarted{"turn-1", {records::item::AgentMessage{"i1", ""}}}},
        {ev::ItemUpdated{"turn-1", {records::item::AgentMessage{"i1", "h"}}}},
        {ev::QuestionExpired{"q1"}},
        {ev::Usage{"turn-1", {}}},
        {ev::ContextUsed{"turn-1", {}}},
        {ev::Compacting{}},
    };
    for (const auto& e : kept) agent::persist_thread_event(state->pool, app, "t1", e);
    for (const auto& e : streamed) agent::persist_thread_event(state->pool, app, "t1", e);

    auto sent_now = take_sent();
    ASSERT_EQ(sent_now.size(), std::size(kept) + std::size(streamed));
    auto rows = server.pool().query("select id, kind from agent_events order by id");
    ASSERT_EQ(rows.size(), std::size(kept));
    for (std::size_t i = 0; i < std::size(kept); ++i) {
        EXPECT_EQ(rows[i].text("kind"), records::event_kind(kept[i]));
        EXPECT_EQ(sent_now[i]["threadId"], "t1");
        EXPECT_EQ(sent_now[i]["eventId"], rows[i].int64("id"));
        EXPECT_EQ(sent_now[i]["event"], nlohmann::json::parse(rec::write(kept[i])));
    }
    for (std::size_t i = std::size(kept); i < sent_now.size(); ++i) {
        EXPECT_TRUE(sent_now[i]["eventId"].is_null()) << sent_now[i].dump();
        EXPECT_EQ(sent_now[i]["event"],
                  nlohmann::json::parse(rec::write(streamed[i - std::size(kept)])));
    }
    // The envelope's keys keep their order.
    std::lock_guard lk(mu);
    EXPECT_EQ(raw.front().rfind(R"({"threadId":"t1","eventId":)", 0), 0u) << raw.front();
    EXPECT_EQ(raw.back(), R"({"threadId":"t1","eventId":null,"event":{"kind":"compacting"}})");
}

TEST_F(Events, AChannelThreadOrAMissingThreadIsSentButNotStored) {
    add_thread({.id = "in-channel", .owner = "user_1", .channel_id = add_channel()});
    testing::internal::CaptureStderr();
    agent::persist_thread_event(state->pool, app, "in-channel", asset_touched());
    agent::persist_thread_event(state->pool, app, "missing", asset_touched());
    auto console = testing::internal::GetCapturedStderr();
    EXPECT_EQ(console.find("agent: failed to persist"), std::string::npos) << console;
    EXPECT_TRUE(stored_kinds("in-channel").empty());
    auto sent_now = take_sent();
    ASSERT_EQ(sent_now.size(), 2u);
    EXPECT_EQ(sent_now[0]["threadId"], "in-channel");
    EXPECT_TRUE(sent_now[0]["eventId"].is_null());
    EXPECT_EQ(sent_now[1]["threadId"], "missing");
    EXPECT_TRUE(sent_now[1]["eventId"].is_null());
}

TEST_F(Events, AFailedStoreIsReportedOnTheConsoleAndTheEventStillGoesOut) {
    server.pool().acquire()->run_script(
        "create function refuse_event() returns trigger language plpgsql as $$ begin raise "
        "exception 'disk full'; end $$; create trigger refuse_event before insert on agent_events "
        "for each row execute function refuse_event();");
    testing::internal::CaptureStderr();
    agent::persist_thread_event(state->pool, app, "t1", asset_touched());
    auto console = testing::internal::GetCapturedStderr();
    EXPECT_NE(console.find("agent: failed to persist assetTouched for t1: "), std::string::npos)
        << console;
    EXPECT_NE(console.find("disk full"), std::string::npos) << console;
    auto sent_now = take_sent();
    ASSERT_EQ(sent_now.size(), 1u);
    EXPECT_TRUE(sent_now[0]["eventId"].is_null());
    EXPECT_EQ(sent_now[0]["event"]["kind"], "assetTouched");
}
