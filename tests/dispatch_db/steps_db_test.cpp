// The swallowed-mention retry and the live-session refresh against a migrated local index.
#include <nlohmann/json.hpp>
#include <set>

#include "agent/live_session_refresh.hpp"
#include "channels/swallowed_mentions.hpp"
#include "context/app_context.hpp"
#include "index_fixture.hpp"
#include "support/log_capture.hpp"

using namespace halvo;
using namespace halvo::dispatch;
using namespace halvo::channels;
using namespace halvo::agent;

namespace {

class SwallowedMentions : public test::IndexFixture {
  protected:
    void SetUp() override {
        IndexFixture::SetUp();
        app = app_with_state();
        app.listen([this](const std::string&, const std::string& ev, const std::string& payload) {
            std::lock_guard lk(mu);
            events.push_back(ev + " " + payload);
        });
    }
    // The agents-in-channels module's turn, as app sets it in the application context.
    void set_turn(RunChannelAgentTurn fn) {
        context::of(app)->channel_agent_turn.set(
            std::make_shared<RunChannelAgentTurn>(std::move(fn)));
    }
    void queue(const Uuid& channel, const Uuid& root, std::optional<std::string> agent,
               int attempts = 0, const char* age = "0 seconds") {
        server.pool().execute(
            "insert into swallowed_channel_mentions (channel_id, root_message_id, home_project_id, "
            "agent_id, "
            "turn_id, attempts, created_at) values ($1, $2, $3, $4, 'turn-1', $5, now() - "
            "$6::interval)",
            {channel, root, home, agent, std::int32_t{attempts}, std::string(age)});
    }
    std::vector<std::string> roots_left(const Uuid& channel) {
        std::vector<std::string> out;
        for (const auto& r : server.pool().query("select root_message_id, attempts from "
                                                 "swallowed_channel_mentions where channel_id = $1 "
                                                 "order by created_at",
                                                 {channel}))
            out.push_back(r.uuid("root_message_id").hyphenated() + "/" +
                          std::to_string(r.int32("attempts")));
        return out;
    }

    shell::AppHandle app;
    Uuid home = Uuid::v4();
    std::mutex mu;
    std::vector<std::string> events;
    std::vector<ChannelTurnRequest> dispatched;
};

}  // namespace

TEST_F(SwallowedMentions, ExpiredRowsGoAndEachRowIsDispatchedInTurn) {
    Uuid ch = Uuid::v4(), other = Uuid::v4();
    Uuid r1 = Uuid::v4(), r2 = Uuid::v4(), r3 = Uuid::v4(), tired = Uuid::v4(), stale = Uuid::v4();
    queue(ch, tired, "a", 5);
    queue(ch, stale, "a", 0, "8 days");
    queue(ch, r1, "agent-1", 0, "3 seconds");
    queue(ch, r2, std::nullopt, 1, "2 seconds");
    queue(ch, r3, "agent-3", 0, "1 second");
    queue(other, Uuid::v4(), "a");

    // Without the agents-in-channels module nothing happens.
    retry_swallowed_mentions(app, ch);
    EXPECT_EQ(roots_left(ch).size(), 5u);

    set_turn(
        [&](const db::Pool& pool, const ChannelTurnRequest& req) -> std::optional<std::string> {
            dispatched.push_back(req);
            if (req.root_message_id == r2) throw Error("engine start failed");
            if (req.root_message_id == r1) {
                delete_swallowed_mention(pool, req.channel_id,
                                         req.root_message_id);  // a new turn started
                return "01JTHREAD0000000000000000A";
            }
            return std::nullopt;  // the swallowing turn is still running
        });
    test::LogCapture logs;
    retry_swallowed_mentions(app, ch);
    ASSERT_EQ(dispatched.size(), 3u);
    EXPECT_EQ(dispatched[0].root_message_id, r1);
    EXPECT_EQ(dispatched[0].agent_id, "agent-1");
    EXPECT_EQ(dispatched[0].expected_turn_id, "turn-1");
    EXPECT_EQ(dispatched[0].home_project_id, home);
    EXPECT_EQ(dispatched[1].agent_id, std::nullopt);
    EXPECT_EQ(dispatched[2].root_message_id, r3);
    EXPECT_EQ(roots_left(ch),
              (std::vector<std::string>{r2.hyphenated() + "/2", r3.hyphenated() + "/0"}));
    EXPECT_EQ(roots_left(other).size(), 1u);
    {
        std::lock_guard lk(mu);
        EXPECT_EQ(events,
                  std::vector<std::string>{"channels://turn-adopted {\"channelId\":\"" +
                                           ch.hyphenated() + "\",\"root\":\"" + r1.hyphenated() +
                                           "\",\"threadId\":\"01JTHREAD0000000000000000A\"}"});
    }
    EXPECT_NE(logs.joined().find("halvo_lib channel " + ch.hyphenated() +
                                 ": swallowed-mention re-dispatch failed for root " +
                                 r2.hyphenated() + ": engine start failed"),
              std::string::npos)
        << logs.joined();

    // A row that keeps failing reaches 5 attempts at its fifth failure and goes at the next retry.
    for (int i = 0; i < 3; ++i) retry_swallowed_mentions(app, ch);
    EXPECT_EQ(roots_left(ch),
              (std::vector<std::string>{r2.hyphenated() + "/5", r3.hyphenated() + "/0"}));
    dispatched.clear();
    retry_swallowed_mentions(app, ch);
    EXPECT_EQ(roots_left(ch), (std::vector<std::string>{r3.hyphenated() + "/0"}));
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0].root_message_id, r3);
}

TEST_F(SwallowedMentions, SweepRetriesEveryQueuedChannel) {
    Uuid a = Uuid::v4(), b = Uuid::v4();
    queue(a, Uuid::v4(), "x");
    queue(b, Uuid::v4(), "y");
    std::set<Uuid> channels;
    set_turn([&](const db::Pool&, const ChannelTurnRequest& req) -> std::optional<std::string> {
        channels.insert(req.channel_id);
        return std::nullopt;
    });
    swallowed_mention_sweep(app, server.pool());
    EXPECT_EQ(channels, (std::set<Uuid>{a, b}));
}

TEST_F(SwallowedMentions, LiveSessionsOfTheOrganisationAndOfAnMcpServer) {
    std::vector<Uuid> refreshed;
    auto& ctx = *context::of(app);
    ctx.refresh_live_sessions.set(std::make_shared<agent::RefreshLiveSessions>(
        [&](const db::Pool&, const Uuid& ws) { refreshed.push_back(ws); }));
    refresh_org_live_sessions(ctx, server.pool());  // nobody signed in
    EXPECT_TRUE(refreshed.empty());
    sign_in("org_1");
    Uuid w1 = add_workspace("org_1", "/w/a"), w2 = add_workspace("org_1", "/w/b");
    Uuid w3 = add_workspace("org_2", "/w/c");
    refresh_org_live_sessions(ctx, server.pool());
    EXPECT_EQ(std::set<Uuid>(refreshed.begin(), refreshed.end()), (std::set<Uuid>{w1, w2}));
    EXPECT_EQ(refreshed.size(), 2u);

    refreshed.clear();
    auto server_id =
        server.pool()
            .query_one(
                "insert into mcp_servers (workspace_id, name, slug) values ($1, 'S', 's') "
                "returning id",
                {w3})
            .uuid("id");
    refresh_mcp_server_live_sessions(ctx, server.pool(), Uuid::v4());
    EXPECT_TRUE(refreshed.empty());
    refresh_mcp_server_live_sessions(ctx, server.pool(), server_id);
    EXPECT_EQ(refreshed, std::vector<Uuid>{w3});
}
