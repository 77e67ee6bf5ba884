// Thread, session, engine, usage, knowledge-state and orb-turn records: exact texts, defaults and
// the reading rules that differ from record to record.
#include "records/agent_thread.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/record_row.hpp"
#include "golden.hpp"
#include "records/agent_status.hpp"
#include "support/record_row.hpp"

namespace {
using namespace halvo;
using namespace halvo::records;
using records::testing::read_error;
using Cols = test::ColumnRow;

TEST(AgentThreadRecords, EveryKeyIsWrittenAndAbsentValuesAreNull) {
    AgentThread t;
    t.id = "01J";
    t.scope = "project";
    t.driver = "codex";
    t.permission_mode = "ask";
    t.status = "idle";
    const std::string text = rec::write(t);
    EXPECT_EQ(
        text.rfind(R"({"id":"01J","projectId":null,"homeProjectId":null,"scope":"project",)", 0),
        0u);
    EXPECT_NE(text.find(R"("chainDepth":0,"archivedAt":null,)"), std::string::npos);
    EXPECT_NE(text.find(R"("updatedAt":"1970-01-01T00:00:00Z"})"), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(text).size(), 32u);

    LiveSessionRow row{"t", "T", "project", "idle", 9, false, false, std::string(""), {}};
    EXPECT_EQ(rec::write(live_session_summary(row, 0)),
              R"({"threadId":"t","title":"T","kind":"project","agentName":null,)"
              R"("projectName":null,"status":"idle","idleSeconds":9,"memoryBytes":0})");
    EXPECT_EQ(rec::write(TranscriptPage{}), R"({"lines":[],"foundOldest":false})");
    EXPECT_EQ(rec::write(TranscriptPage{{TranscriptLine{4, "agent", "x", {}, "bot"}}, true, 3}),
              R"({"lines":[{"id":4,"kind":"agent","text":"x","from":"bot"}],"foundOldest":true,)"
              R"("nextBeforeId":3})");
}

TEST(AgentThreadRecords, LiveSessionKindAndOrder) {
    auto row = [](std::string scope, std::string status, std::int64_t idle, bool task, bool chan,
                  std::string title) {
        return LiveSessionRow{
            "id-" + title, title, std::move(scope), std::move(status), idle, task, chan, {}, {}};
    };
    EXPECT_EQ(live_session_summary(row("cohalvo", "idle", 1, true, true, "a"), 0).kind, "task");
    EXPECT_EQ(live_session_summary(row("cohalvo", "idle", 1, false, true, "a"), 0).kind, "channel");
    EXPECT_EQ(live_session_summary(row("cohalvo", "idle", 1, false, false, "a"), 0).kind, "orb");
    EXPECT_EQ(live_session_summary(row("meeting", "idle", 1, false, false, "a"), 0).kind,
              "project");
    EXPECT_EQ(
        live_session_summary(row("project", "running", 500, false, false, "a"), 0).idle_seconds, 0);
    std::vector<LiveSessionSummary> list;
    for (auto r : {row("project", "idle", 5, false, false, "b"),
                   row("project", "idle", 5, false, false, "B"),
                   row("project", "error", 1, false, false, "z"),
                   row("project", "waiting_approval", 0, false, false, "w"),
                   row("project", "running", 0, false, false, "r")})
        list.push_back(live_session_summary(r, 0));
    sort_live_sessions(list);
    std::string order;
    for (const auto& s : list) order += s.title;
    EXPECT_EQ(order, "rwzBb");
    EXPECT_EQ(event_page_limit(0), 1);
    EXPECT_EQ(event_page_limit(500), 200);
    EXPECT_EQ(event_page_limit(std::nullopt), 100);
}

TEST(AgentThreadRecords, EventRowsReadByColumnAndWriteCamelCase) {
    Cols row;
    row.cols = {{"id", "7"},
                {"thread_id", "01J"},
                {"turn_id", std::nullopt},
                {"kind", "turnStarted"},
                {"payload", R"({"turnId":"t","kind":"turnStarted"})"},
                {"created_at", "2026-10-24 09:15:02.25+00"}};
    const auto r = rec::read_row<AgentEventRow>(row);
    EXPECT_EQ(rec::write(AgentEventPage{{r}, true}),
              R"({"events":[{"id":7,"threadId":"01J","turnId":null,"kind":"turnStarted",)"
              R"("payload":{"kind":"turnStarted","turnId":"t"},)"
              R"("createdAt":"2026-10-24T09:15:02.250Z"}],"foundOldest":true})");
}

TEST(AgentThreadRecords, DefaultsReading) {
    EXPECT_EQ(rec::write(rec::read<AgentSessionDefaults>("{}")),
              R"({"model":null,"mode":null,"effort":null,"allowedEngines":null})");
    EXPECT_NE(read_error<AgentDefaults>(R"({"mode":null,"mode":"ask"})").find("duplicate field"),
              std::string::npos);
    EXPECT_EQ(rec::read<AgentDefaults>(R"({"driver":"codex","x":[1]})").driver, "codex");
    EXPECT_NE(read_error<AgentDefaults>(R"("codex")"), "no error");
    EXPECT_NE(read_error<AgentSessionDefaults>(R"({"allowedEngines":[1]})"), "no error");
    EXPECT_FALSE(rec::read<Params>(R"({"item":null,"other":5})").item);
    EXPECT_EQ(rec::read<Params>(R"({"item":{"id":"i","type":"x"}})").item->type, "x");
    EXPECT_NE(read_error<Params>(R"({"item":null,"item":null})"), "no error");
}

TEST(AgentStatusRecords, UsageTurnsShipWithOffsetTimesAndLocalDay) {
    UsageOutboxRow row;
    row.turn_id = "01T";
    row.thread_id = "01J";
    row.surface = "orb";
    row.driver = "codex";
    row.reported_cost_usd = std::nan("");
    row.ended_at = Timestamp{} + std::chrono::hours(24 * 365) + std::chrono::minutes(23 * 60 + 30);
    const auto t = usage_turn(row, 2 * 3600);
    EXPECT_EQ(t.ended_at, "1971-01-01T23:30:00+00:00");
    EXPECT_EQ(t.local_day, "1971-01-02");
    EXPECT_EQ(usage_turn(row, 0).local_day, "1971-01-01");
    EXPECT_EQ(usage_turns_body({t}),
              R"({"turns":[{"cache_read_tokens":0,"cache_write_tokens":0,"driver":"codex",)"
              R"("ended_at":"1971-01-01T23:30:00+00:00","input_tokens":0,"local_day":"1971-01-02",)"
              R"("model":null,"output_tokens":0,"project_id":null,"reported_cost_usd":null,)"
              R"("started_at":"1970-01-01T00:00:00+00:00","surface":"orb","thread_id":"01J",)"
              R"("turn_id":"01T"}]})");
}

TEST(AgentStatusRecords, StalledRowsDefaultTheOptionalColumns) {
    Cols row;
    row.cols = {{"project_id", "11111111-2222-4333-8444-555555555555"},
                {"project_name", "S"},
                {"last_synced_at", "2026-10-24 09:15:02+00"},
                {"reason", std::nullopt},
                {"pending", "3"}};
    const auto r = rec::read_row<StalledSyncRow>(row);
    EXPECT_FALSE(r.backed_up);
    EXPECT_EQ(r.commits_to_publish, 0);
    EXPECT_FALSE(r.support_notified);
    row.cols.pop_back();
    EXPECT_THROW(rec::read_row<StalledSyncRow>(row), Error);
}

TEST(AgentStatusRecords, KnowledgeStateNeverFailsToRead) {
    EXPECT_FALSE(read_knowledge_seed_state(R"({"seeded":"yes"})").seeded);
    EXPECT_FALSE(read_knowledge_seed_state("not json").seeded);
    EXPECT_FALSE(read_knowledge_seed_state(R"({"seeded":true,"seeded":true})").seeded);
    const auto s = read_knowledge_seed_state(R"({"seeded":true,"extra":1})");
    EXPECT_TRUE(s.seeded);
    EXPECT_FALSE(s.seeded_at);
    EXPECT_FALSE(s.task_seeded);
    EXPECT_EQ(write_knowledge_seed_state({true, "2026-10-24T09:15:02+00:00", false}),
              "{\n  \"seeded\": true,\n  \"seeded_at\": \"2026-10-24T09:15:02+00:00\",\n"
              "  \"task_seeded\": false\n}");
}

TEST(AgentStatusRecords, OrbTurnsAndOptions) {
    const auto info = rec::read<OrbTurnInfo>(R"({"id":"o","chatId":"-5","prompt":"hi"})");
    EXPECT_TRUE(info.attachments.empty());
    EXPECT_FALSE(info.transcribed);
    EXPECT_NE(read_error<OrbTurnInfo>(R"({"id":"o","chatId":"1","prompt":"p","attachments":null})"),
              "no error");
    EXPECT_FALSE(
        rec::read<OrbTurnEvent>(R"({"turnId":null,"chatId":"1","userId":"u","state":"reset"})")
            .turn_id);
    EXPECT_FALSE(
        rec::read<OrbTurnEvent>(R"({"chatId":"1","userId":"u","state":"x","z":{}})").turn_id);
    for (const char* bad :
         {R"({"chatId":1,"userId":"u","state":"reset"})", R"({"userId":"u","state":"reset"})",
          R"({"chatId":"1","state":"reset"})", R"({"chatId":"1","userId":"u"})",
          R"({"chatId":"1","chatId":"1","userId":"u","state":"reset"})"})
        EXPECT_NE(read_error<OrbTurnEvent>(bad), "no error") << bad;
    EXPECT_NE(read_error<AskUserOption>(R"({"description":"d"})"), "no error");
    EXPECT_NE(read_error<AskUserOption>("null"), "no error");
}

}  // namespace
