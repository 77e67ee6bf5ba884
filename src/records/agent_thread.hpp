// Thread, live-session, event-page, engine-model and session-default records of agent threads, as
// the front end receives them (camelCase keys) and as they are read from their rows (columns).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/record.hpp"
#include "records/agent.hpp"

namespace halvo::records {

// One row of `agent_threads`, every column, each key the column name in camelCase.
struct AgentThread {
    std::string id;
    std::optional<Uuid> project_id, home_project_id;
    std::string scope;
    std::optional<Uuid> workspace_id;
    std::string driver, permission_mode;
    OptText reasoning_effort, external_thread_id;
    std::string title, status;
    OptText last_error;
    std::optional<Uuid> channel_id, root_message_id;
    OptText cloud_turn_id, task_run_id, task_id, task_kind;
    std::int32_t chain_depth = 0;
    std::optional<Timestamp> archived_at, closed_at;
    std::optional<std::int64_t> context_used_tokens, context_window_tokens;
    OptText context_model, origin;
    std::optional<std::int64_t> telegram_chat_id;
    OptText orb_turn_id, started_by, started_by_thread, started_by_label;
    Timestamp created_at{}, updated_at{};
};
HALVO_RECORD(AgentThread, HALVO_F("id", id), HALVO_F("projectId", project_id).column("project_id"),
             HALVO_F("homeProjectId", home_project_id).column("home_project_id"),
             HALVO_F("scope", scope), HALVO_F("workspaceId", workspace_id).column("workspace_id"),
             HALVO_F("driver", driver),
             HALVO_F("permissionMode", permission_mode).column("permission_mode"),
             HALVO_F("reasoningEffort", reasoning_effort).column("reasoning_effort"),
             HALVO_F("externalThreadId", external_thread_id).column("external_thread_id"),
             HALVO_F("title", title), HALVO_F("status", status),
             HALVO_F("lastError", last_error).column("last_error"),
             HALVO_F("channelId", channel_id).column("channel_id"),
             HALVO_F("rootMessageId", root_message_id).column("root_message_id"),
             HALVO_F("cloudTurnId", cloud_turn_id).column("cloud_turn_id"),
             HALVO_F("taskRunId", task_run_id).column("task_run_id"),
             HALVO_F("taskId", task_id).column("task_id"),
             HALVO_F("taskKind", task_kind).column("task_kind"),
             HALVO_F("chainDepth", chain_depth).column("chain_depth"),
             HALVO_F("archivedAt", archived_at).column("archived_at"),
             HALVO_F("closedAt", closed_at).column("closed_at"),
             HALVO_F("contextUsedTokens", context_used_tokens).column("context_used_tokens"),
             HALVO_F("contextWindowTokens", context_window_tokens).column("context_window_tokens"),
             HALVO_F("contextModel", context_model).column("context_model"),
             HALVO_F("origin", origin),
             HALVO_F("telegramChatId", telegram_chat_id).column("telegram_chat_id"),
             HALVO_F("orbTurnId", orb_turn_id).column("orb_turn_id"),
             HALVO_F("startedBy", started_by).column("started_by"),
             HALVO_F("startedByThread", started_by_thread).column("started_by_thread"),
             HALVO_F("startedByLabel", started_by_label).column("started_by_label"),
             HALVO_F("createdAt", created_at).column("created_at"),
             HALVO_F("updatedAt", updated_at).column("updated_at"))

// One engine session that is alive now (the list of `agent_live_sessions`).
struct LiveSessionSummary {
    std::string thread_id, title, kind;
    OptText agent_name, project_name;
    std::string status;
    std::int64_t idle_seconds = 0;
    std::uint64_t memory_bytes = 0;
};
HALVO_RECORD(LiveSessionSummary, HALVO_F("threadId", thread_id), HALVO_F("title", title),
             HALVO_F("kind", kind), HALVO_F("agentName", agent_name),
             HALVO_F("projectName", project_name), HALVO_F("status", status),
             HALVO_F("idleSeconds", idle_seconds), HALVO_F("memoryBytes", memory_bytes))

// The summary of a live session's row: kind from what the thread is bound to, idle time only
// while idle. `memory_bytes` is the caller's (it reads the process table).
LiveSessionSummary live_session_summary(const LiveSessionRow& row, std::uint64_t memory_bytes);
// Running first, then waiting for approval, then the rest; then by idle time, then by title
// (bytes). Stable, so equal entries keep their order.
void sort_live_sessions(std::vector<LiveSessionSummary>& list);

// A page of stored events, oldest first.
struct AgentEventPage {
    std::vector<AgentEventRow> events;
    bool found_oldest = false;
};
HALVO_RECORD(AgentEventPage, HALVO_F("events", events), HALVO_F("foundOldest", found_oldest))

struct CloudChannelSession {
    std::string thread_id;
    std::optional<Uuid> root_message_id;
    std::vector<AgentEventRow> question_events;
};
HALVO_RECORD(CloudChannelSession, HALVO_F("threadId", thread_id),
             HALVO_F("rootMessageId", root_message_id), HALVO_F("questionEvents", question_events))

struct TranscriptLine {
    std::int64_t id = 0;
    std::string kind, text;
    OptText state, from;
};
HALVO_RECORD(TranscriptLine, HALVO_F("id", id), HALVO_F("kind", kind), HALVO_F("text", text),
             HALVO_F("state", state).skip_absent(), HALVO_F("from", from).skip_absent())

struct TranscriptPage {
    std::vector<TranscriptLine> lines;
    bool found_oldest = false;
    std::optional<std::int64_t> next_before_id;
};
HALVO_RECORD(TranscriptPage, HALVO_F("lines", lines), HALVO_F("foundOldest", found_oldest),
             HALVO_F("nextBeforeId", next_before_id).skip_absent())

struct EngineModel {
    std::string id, display_name;
    OptText description;
    bool is_default = false;
    std::vector<std::string> reasoning_efforts;
    OptText default_reasoning_effort;
};
HALVO_RECORD(EngineModel, HALVO_F("id", id), HALVO_F("displayName", display_name),
             HALVO_F("description", description), HALVO_F("isDefault", is_default),
             HALVO_F("reasoningEfforts", reasoning_efforts),
             HALVO_F("defaultReasoningEffort", default_reasoning_effort))

// The person's session defaults as the cloud profile holds them (`agentSessionDefaults`).
struct AgentSessionDefaults {
    OptText model, mode, effort;
    std::optional<std::vector<std::string>> allowed_engines;
};
HALVO_RECORD(AgentSessionDefaults, HALVO_F("model", model), HALVO_F("mode", mode),
             HALVO_F("effort", effort), HALVO_F("allowedEngines", allowed_engines))

// The parameters of an item notification of the Codex engine.
struct Params {
    std::optional<Item> item;
};
HALVO_RECORD(Params, HALVO_F("item", item))

// Clamps a requested page size to 1..200 (100 when none was given).
std::int64_t event_page_limit(std::optional<std::int64_t> requested);

}  // namespace halvo::records
