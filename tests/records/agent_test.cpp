// Agent events and items, nested records, the envelope, engine records and the attention feed.
#include "records/agent.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/record_row.hpp"
#include "golden.hpp"
#include "records/attention.hpp"
#include "support/record_row.hpp"

namespace {
using namespace halvo;
using namespace halvo::records;
using records::testing::read_error;

TEST(AgentRecords, EventsReadWithTheirKindAnywhere) {
    const auto e = rec::read<AgentEvent>(R"({"turnId":"t1","kind":"turnStarted","x":{"y":[1]}})");
    EXPECT_EQ(event_kind(e), "turnStarted");
    EXPECT_EQ(event_turn_id(e), "t1");
    EXPECT_NE(read_error<AgentEvent>("{}").find("missing field `kind`"), std::string::npos);
    EXPECT_NE(read_error<AgentEvent>(R"({"kind":"TurnStarted","turnId":"t"})")
                  .find("unknown variant `TurnStarted`"),
              std::string::npos);
    EXPECT_NE(read_error<AgentEvent>("5").find("expected internally tagged enum AgentEvent"),
              std::string::npos);
    const auto m = rec::read<AgentEvent>(R"({"kind":"userMessage","text":"hi"})");
    EXPECT_EQ(rec::write(m),
              R"({"kind":"userMessage","text":"hi","images":[],"imagePaths":[],"hidden":false,)"
              R"("midTurn":false,"fromAgent":null})");
    EXPECT_NE(read_error<AgentEvent>(R"({"kind":"userMessage","text":"hi","hidden":null})")
                  .find("invalid type: null, expected a boolean"),
              std::string::npos);
    EXPECT_EQ(rec::write(rec::read<AgentEvent>(
                  R"({"kind":"turnCompleted","turnId":"t","status":"completed"})")),
              R"({"kind":"turnCompleted","turnId":"t","status":"completed","usage":null})");
    EXPECT_NE(read_error<AgentEvent>(R"({"kind":"turnCompleted","status":"completed"})")
                  .find("missing field `turnId`"),
              std::string::npos);
    EXPECT_EQ(rec::write(rec::read<AgentEvent>(R"({"kind":"compacting","a":1})")),
              R"({"kind":"compacting"})");
    EXPECT_FALSE(event_turn_id(rec::read<AgentEvent>(R"({"kind":"compacting"})")));
}

TEST(AgentRecords, Items) {
    const auto i = rec::read<AgentItem>(R"({"id":"i","text":"t","type":"agentMessage"})");
    EXPECT_EQ(std::get<item::AgentMessage>(i.value).text, "t");
    EXPECT_EQ(rec::write(rec::read<AgentItem>(R"({"type":"task","id":"k","description":"d"})")),
              R"({"type":"task","id":"k","description":"d","status":"completed",)"
              R"("subagentType":null,"prompt":null,"background":false,"startedAt":null,)"
              R"("endedAt":null,"activity":null,"steps":[],"toolUses":0,"totalTokens":null,)"
              R"("result":null,"error":null})");
    EXPECT_EQ(rec::write(AgentItem{item::McpToolCall{"m", "s", "t", "completed", {}}}),
              R"({"type":"mcpToolCall","id":"m","server":"s","tool":"t","status":"completed"})");
    EXPECT_EQ(rec::write(AgentItem{item::Command{"c", "ls", "/", "completed", {}, {}}}),
              R"({"type":"command","id":"c","command":"ls","cwd":"/","status":"completed",)"
              R"("output":null,"exitCode":null})");
    EXPECT_NE(
        read_error<AgentItem>(
            R"({"type":"command","id":"c","command":"ls","cwd":"/","status":"s","exitCode":2147483648})")
            .find("invalid value: integer `2147483648`, expected i32"),
        std::string::npos);
    EXPECT_NE(
        read_error<AgentItem>(R"({"type":"reasoning","id":"r"})").find("missing field `summary`"),
        std::string::npos);
    EXPECT_NE(read_error<AgentItem>(R"({"type":"task","id":"k","description":"d","status":null})")
                  .find("invalid type: null, expected a string"),
              std::string::npos);
}

TEST(AgentRecords, NestedRecordsAndEnvelope) {
    EXPECT_EQ(rec::write(AssetRef{"file", "read", "a.md", {}, "engine"}),
              R"({"kind":"file","action":"read","target":"a.md","source":"engine"})");
    EXPECT_NE(read_error<TokenUsage>(
                  R"({"totalTokens":1,"inputTokens":1,"outputTokens":0,"cacheWriteTokens":0})")
                  .find("missing field `cacheReadTokens`"),
              std::string::npos);
    EXPECT_EQ(rec::write(TokenUsage{1, 1, 0, 0, 0, {}, std::nan("")}),
              R"({"totalTokens":1,"inputTokens":1,"outputTokens":0,"cacheWriteTokens":0,)"
              R"("cacheReadTokens":0,"model":null,"reportedCostUsd":null})");
    EXPECT_EQ(rec::write(
                  rec::read<ApprovalRequest>(R"({"id":"a","requestType":"command","itemId":"i"})")),
              R"({"id":"a","requestType":"command","itemId":"i","command":null,"cwd":null,)"
              R"("reason":null,"grantRoot":null})");
    EXPECT_NO_THROW(rec::read<QuestionOption>(R"({"label":"l"})"));
    EXPECT_NE(read_error<Question>(R"({"question":"q","header":"h","options":[]})")
                  .find("missing field `multiSelect`"),
              std::string::npos);
    EXPECT_EQ(rec::read<QuestionAnswer>(R"(["h",["a","b"]])").response.size(), 2u);
    AgentEventEnvelope env{"01J", std::nullopt, AgentEvent{event::TurnStarted{"t"}}};
    EXPECT_EQ(rec::write(env),
              R"({"threadId":"01J","eventId":null,"event":{"kind":"turnStarted","turnId":"t"}})");
    EXPECT_EQ(rec::write(rec::read<AgentDefaults>("{}")),
              R"({"driver":null,"model":null,"mode":null,"effort":null,"allowedDrivers":null})");
    EXPECT_EQ(rec::read<EngineRecord>(R"({"pid":7,"exe":"/e","start_time":9})").pgid, std::nullopt);
    EXPECT_EQ(rec::read<Item>("[]").id, std::nullopt);
}

TEST(AgentRecords, EmptyAttentionFeedWritesEveryList) {
    EXPECT_EQ(rec::write(AttentionFeed{}),
              R"({"approvals":[],"questions":[],"errors":[],"conflicts":[],"recentTurns":[],)"
              R"("outboxFailed":[],"stalled":[],"behind":[],"drive":null,"unwritable":[],)"
              R"("lostProjects":[],"keptFromSplit":[],"splitPending":[],"rebuilt":[],)"
              R"("renamed":[],"notices":[],"taskWaits":[]})");
    ThreadErrorItem e;
    e.thread_id = "t";
    e.thread_title = "T";
    EXPECT_EQ(rec::write(e),
              R"({"threadId":"t","homeProjectId":null,"projectName":null,"agentName":null,)"
              R"("threadTitle":"T","lastError":null,"cause":null,"at":"1970-01-01T00:00:00Z"})");
}

using Cols = test::ColumnRow;

TEST(AgentRecords, RowsWithJsonColumns) {
    Cols row;
    row.cols = {{"id", "11111111-2222-4333-8444-555555555555"},
                {"project_id", "11111111-2222-4333-8444-555555555555"},
                {"project_name", "S"},
                {"reason", "repo-corrupt"},
                {"restored", R"(["a.md","b.md"])"},
                {"files_indexed", "3"},
                {"at", "2026-10-24 09:15:02+00"}};
    const auto r = rec::read_row<RebuildRow>(row);
    EXPECT_EQ(r.restored.size(), 2u);
    EXPECT_EQ(format_rfc3339(r.at), "2026-10-24T09:15:02Z");
}

}  // namespace
