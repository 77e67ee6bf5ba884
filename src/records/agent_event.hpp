// The agent event vocabulary: `AgentItem` (tagged by "type") and `AgentEvent` (tagged by "kind")
// with the records nested in them (file changes, to-dos, sub-agent steps, assets, usage, context,
// approvals and questions), and the live event envelope of "agent://event".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/record.hpp"

namespace halvo::records {

using OptText = std::optional<std::string>;

struct FileChangeEntry {
    std::string path, kind, diff;
};
HALVO_RECORD(FileChangeEntry, HALVO_F("path", path), HALVO_F("kind", kind), HALVO_F("diff", diff))

struct TodoEntry {
    std::string content, status;
};
HALVO_RECORD(TodoEntry, HALVO_F("content", content), HALVO_F("status", status))

struct SubagentStep {
    std::string id, kind, label, status;
};
HALVO_RECORD(SubagentStep, HALVO_F("id", id), HALVO_F("kind", kind), HALVO_F("label", label),
             HALVO_F("status", status))

struct AssetRef {
    std::string kind, action, target;
    OptText title;
    std::string source;
};
HALVO_RECORD(AssetRef, HALVO_F("kind", kind), HALVO_F("action", action), HALVO_F("target", target),
             HALVO_F("title", title).skip_absent(), HALVO_F("source", source))

struct TokenUsage {
    std::int64_t total_tokens = 0, input_tokens = 0, output_tokens = 0, cache_write_tokens = 0,
                 cache_read_tokens = 0;
    OptText model;
    std::optional<double> reported_cost_usd;  // a non-finite cost is written as null
};
HALVO_RECORD(TokenUsage, HALVO_F("totalTokens", total_tokens), HALVO_F("inputTokens", input_tokens),
             HALVO_F("outputTokens", output_tokens),
             HALVO_F("cacheWriteTokens", cache_write_tokens),
             HALVO_F("cacheReadTokens", cache_read_tokens), HALVO_F("model", model),
             HALVO_F("reportedCostUsd", reported_cost_usd))

struct ContextReading {
    std::int64_t used_tokens = 0, window_tokens = 0;
    OptText model;
};
HALVO_RECORD(ContextReading, HALVO_F("usedTokens", used_tokens),
             HALVO_F("windowTokens", window_tokens), HALVO_F("model", model))

struct ApprovalRequest {
    std::string id, request_type, item_id;
    OptText command, cwd, reason, grant_root;
};
HALVO_RECORD(ApprovalRequest, HALVO_F("id", id), HALVO_F("requestType", request_type),
             HALVO_F("itemId", item_id), HALVO_F("command", command), HALVO_F("cwd", cwd),
             HALVO_F("reason", reason), HALVO_F("grantRoot", grant_root))

struct QuestionOption {
    std::string label;
    OptText description;
};
HALVO_RECORD(QuestionOption, HALVO_F("label", label), HALVO_F("description", description))

struct Question {
    std::string question, header;
    std::vector<QuestionOption> options;
    bool multi_select = false;
};
HALVO_RECORD(Question, HALVO_F("question", question), HALVO_F("header", header),
             HALVO_F("options", options), HALVO_F("multiSelect", multi_select))

struct QuestionRequest {
    std::string id;
    std::vector<Question> questions;
};
HALVO_RECORD(QuestionRequest, HALVO_F("id", id), HALVO_F("questions", questions))

struct QuestionAnswer {
    std::string header;
    std::vector<std::string> response;
};
HALVO_RECORD(QuestionAnswer, HALVO_F("header", header), HALVO_F("response", response))

// ---- AgentItem ---------------------------------------------------------------------------------

namespace item {
struct AgentMessage {
    std::string id, text;
};
HALVO_VARIANT_RECORD(AgentMessage, "AgentItem::AgentMessage", HALVO_F("id", id),
                     HALVO_F("text", text))
struct Reasoning {
    std::string id;
    std::vector<std::string> summary;
};
HALVO_VARIANT_RECORD(Reasoning, "AgentItem::Reasoning", HALVO_F("id", id),
                     HALVO_F("summary", summary))
struct Command {
    std::string id, command, cwd, status;
    OptText output;
    std::optional<std::int32_t> exit_code;
};
HALVO_VARIANT_RECORD(Command, "AgentItem::Command", HALVO_F("id", id), HALVO_F("command", command),
                     HALVO_F("cwd", cwd), HALVO_F("status", status), HALVO_F("output", output),
                     HALVO_F("exitCode", exit_code))
struct FileChange {
    std::string id, status;
    std::vector<FileChangeEntry> changes;
};
HALVO_VARIANT_RECORD(FileChange, "AgentItem::FileChange", HALVO_F("id", id),
                     HALVO_F("status", status), HALVO_F("changes", changes))
struct WebSearch {
    std::string id, query, status;
};
HALVO_VARIANT_RECORD(WebSearch, "AgentItem::WebSearch", HALVO_F("id", id), HALVO_F("query", query),
                     HALVO_F("status", status))
struct McpToolCall {
    std::string id, server, tool, status;
    OptText detail;
};
HALVO_VARIANT_RECORD(McpToolCall, "AgentItem::McpToolCall", HALVO_F("id", id),
                     HALVO_F("server", server), HALVO_F("tool", tool), HALVO_F("status", status),
                     HALVO_F("detail", detail).skip_absent())
struct Explore {
    std::string id, action, target;
};
HALVO_VARIANT_RECORD(Explore, "AgentItem::Explore", HALVO_F("id", id), HALVO_F("action", action),
                     HALVO_F("target", target))
struct Todos {
    std::string id;
    std::vector<TodoEntry> items;
};
HALVO_VARIANT_RECORD(Todos, "AgentItem::Todos", HALVO_F("id", id), HALVO_F("items", items))
struct Task {
    std::string id, description;
    std::string status = "completed";
    OptText subagent_type, prompt;
    bool background = false;
    std::optional<std::int64_t> started_at, ended_at;
    OptText activity;
    std::vector<SubagentStep> steps;
    std::int64_t tool_uses = 0;
    std::optional<std::int64_t> total_tokens;
    OptText result, error;
};
HALVO_VARIANT_RECORD(Task, "AgentItem::Task", HALVO_F("id", id),
                     HALVO_F("description", description), HALVO_F("status", status).dflt(),
                     HALVO_F("subagentType", subagent_type), HALVO_F("prompt", prompt),
                     HALVO_F("background", background).dflt(), HALVO_F("startedAt", started_at),
                     HALVO_F("endedAt", ended_at), HALVO_F("activity", activity),
                     HALVO_F("steps", steps).dflt(), HALVO_F("toolUses", tool_uses).dflt(),
                     HALVO_F("totalTokens", total_tokens), HALVO_F("result", result),
                     HALVO_F("error", error))
struct Other {
    std::string id, item_type;
};
HALVO_VARIANT_RECORD(Other, "AgentItem::Other", HALVO_F("id", id), HALVO_F("itemType", item_type))
}  // namespace item

struct AgentItem {
    std::variant<item::AgentMessage, item::Reasoning, item::Command, item::FileChange,
                 item::WebSearch, item::McpToolCall, item::Explore, item::Todos, item::Task,
                 item::Other>
        value;
};
HALVO_TAGGED(AgentItem, "type", "agentMessage", "reasoning", "command", "fileChange", "webSearch",
             "mcpToolCall", "explore", "todos", "task", "other")

// ---- AgentEvent --------------------------------------------------------------------------------

namespace event {
struct UserMessage {
    std::string text;
    std::vector<std::string> images, image_paths;
    bool hidden = false, mid_turn = false;
    OptText from_agent;
};
HALVO_VARIANT_RECORD(UserMessage, "AgentEvent::UserMessage", HALVO_F("text", text),
                     HALVO_F("images", images).dflt(), HALVO_F("imagePaths", image_paths).dflt(),
                     HALVO_F("hidden", hidden).dflt(), HALVO_F("midTurn", mid_turn).dflt(),
                     HALVO_F("fromAgent", from_agent))
struct ThreadStatus {
    std::string status;
    OptText error;
};
HALVO_VARIANT_RECORD(ThreadStatus, "AgentEvent::ThreadStatus", HALVO_F("status", status),
                     HALVO_F("error", error))
struct ThreadArchived {
    bool archived = false;
    OptText home_project_id;
};
HALVO_VARIANT_RECORD(ThreadArchived, "AgentEvent::ThreadArchived", HALVO_F("archived", archived),
                     HALVO_F("homeProjectId", home_project_id))
struct TurnStarted {
    std::string turn_id;
};
HALVO_VARIANT_RECORD(TurnStarted, "AgentEvent::TurnStarted", HALVO_F("turnId", turn_id))
struct TurnCompleted {
    std::string turn_id, status;
    std::optional<TokenUsage> usage;
    OptText reason;
};
HALVO_VARIANT_RECORD(TurnCompleted, "AgentEvent::TurnCompleted", HALVO_F("turnId", turn_id),
                     HALVO_F("status", status), HALVO_F("usage", usage),
                     HALVO_F("reason", reason).skip_absent())
struct TextDelta {
    std::string turn_id, item_id, delta;
};
HALVO_VARIANT_RECORD(TextDelta, "AgentEvent::TextDelta", HALVO_F("turnId", turn_id),
                     HALVO_F("itemId", item_id), HALVO_F("delta", delta))
struct ReasoningDelta {
    std::string turn_id, item_id, delta;
};
HALVO_VARIANT_RECORD(ReasoningDelta, "AgentEvent::ReasoningDelta", HALVO_F("turnId", turn_id),
                     HALVO_F("itemId", item_id), HALVO_F("delta", delta))
struct CommandOutputDelta {
    std::string turn_id, item_id, delta;
};
HALVO_VARIANT_RECORD(CommandOutputDelta, "AgentEvent::CommandOutputDelta",
                     HALVO_F("turnId", turn_id), HALVO_F("itemId", item_id),
                     HALVO_F("delta", delta))
struct ItemStarted {
    std::string turn_id;
    AgentItem item;
};
HALVO_VARIANT_RECORD(ItemStarted, "AgentEvent::ItemStarted", HALVO_F("turnId", turn_id),
                     HALVO_F("item", item))
struct ItemUpdated {
    std::string turn_id;
    AgentItem item;
};
HALVO_VARIANT_RECORD(ItemUpdated, "AgentEvent::ItemUpdated", HALVO_F("turnId", turn_id),
                     HALVO_F("item", item))
struct ItemCompleted {
    std::string turn_id;
    AgentItem item;
};
HALVO_VARIANT_RECORD(ItemCompleted, "AgentEvent::ItemCompleted", HALVO_F("turnId", turn_id),
                     HALVO_F("item", item))
struct ApprovalRequested {
    std::string turn_id;
    ApprovalRequest request;
};
HALVO_VARIANT_RECORD(ApprovalRequested, "AgentEvent::ApprovalRequested", HALVO_F("turnId", turn_id),
                     HALVO_F("request", request))
struct ApprovalResolved {
    std::string request_id, decision;
};
HALVO_VARIANT_RECORD(ApprovalResolved, "AgentEvent::ApprovalResolved",
                     HALVO_F("requestId", request_id), HALVO_F("decision", decision))
struct QuestionAsked {
    std::string turn_id;
    QuestionRequest request;
};
HALVO_VARIANT_RECORD(QuestionAsked, "AgentEvent::QuestionAsked", HALVO_F("turnId", turn_id),
                     HALVO_F("request", request))
struct QuestionAnswered {
    std::string request_id;
    std::vector<QuestionAnswer> answers;
};
HALVO_VARIANT_RECORD(QuestionAnswered, "AgentEvent::QuestionAnswered",
                     HALVO_F("requestId", request_id), HALVO_F("answers", answers))
struct QuestionExpired {
    std::string request_id;
};
HALVO_VARIANT_RECORD(QuestionExpired, "AgentEvent::QuestionExpired",
                     HALVO_F("requestId", request_id))
struct Usage {
    std::string turn_id;
    TokenUsage usage;
};
HALVO_VARIANT_RECORD(Usage, "AgentEvent::Usage", HALVO_F("turnId", turn_id),
                     HALVO_F("usage", usage))
struct ContextUsed {
    std::string turn_id;
    ContextReading context;
};
HALVO_VARIANT_RECORD(ContextUsed, "AgentEvent::ContextUsed", HALVO_F("turnId", turn_id),
                     HALVO_F("context", context))
struct Compacting {};
HALVO_VARIANT_RECORD(Compacting, "AgentEvent::Compacting")
struct Compacted {
    std::string trigger;
    std::optional<std::int64_t> before_tokens, after_tokens;
    OptText error;
};
HALVO_VARIANT_RECORD(Compacted, "AgentEvent::Compacted", HALVO_F("trigger", trigger),
                     HALVO_F("beforeTokens", before_tokens), HALVO_F("afterTokens", after_tokens),
                     HALVO_F("error", error).skip_absent())
struct AssetTouched {
    OptText turn_id;
    AssetRef asset;
};
HALVO_VARIANT_RECORD(AssetTouched, "AgentEvent::AssetTouched", HALVO_F("turnId", turn_id),
                     HALVO_F("asset", asset))
struct Error {
    std::string message;
    OptText turn_id;
};
HALVO_VARIANT_RECORD(Error, "AgentEvent::Error", HALVO_F("message", message),
                     HALVO_F("turnId", turn_id))
}  // namespace event

struct AgentEvent {
    std::variant<event::UserMessage, event::ThreadStatus, event::ThreadArchived, event::TurnStarted,
                 event::TurnCompleted, event::TextDelta, event::ReasoningDelta,
                 event::CommandOutputDelta, event::ItemStarted, event::ItemUpdated,
                 event::ItemCompleted, event::ApprovalRequested, event::ApprovalResolved,
                 event::QuestionAsked, event::QuestionAnswered, event::QuestionExpired,
                 event::Usage, event::ContextUsed, event::Compacting, event::Compacted,
                 event::AssetTouched, event::Error>
        value;
};
HALVO_TAGGED(AgentEvent, "kind", "userMessage", "threadStatus", "threadArchived", "turnStarted",
             "turnCompleted", "textDelta", "reasoningDelta", "commandOutputDelta", "itemStarted",
             "itemUpdated", "itemCompleted", "approvalRequested", "approvalResolved",
             "questionAsked", "questionAnswered", "questionExpired", "usage", "contextUsed",
             "compacting", "compacted", "assetTouched", "error")

// The kind name of an event (the `kind` column of its row) and its turn id (the `turn_id` column).
std::string_view event_kind(const AgentEvent& e);
std::optional<std::string> event_turn_id(const AgentEvent& e);

// The payload of "agent://event".
struct AgentEventEnvelope {
    std::string thread_id;
    std::optional<std::int64_t> event_id;  // null for an event that was not stored
    AgentEvent event;
};
HALVO_RECORD(AgentEventEnvelope, HALVO_F("threadId", thread_id), HALVO_F("eventId", event_id),
             HALVO_F("event", event))

}  // namespace halvo::records
