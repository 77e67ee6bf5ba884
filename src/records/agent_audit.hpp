// Agent audit and answer records: queued approval decisions and their upload form, the small
// answers of the project agent and task run commands, session assets and turn attachments.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/record.hpp"

namespace halvo::records {

// One queued approval decision, read from the local outbox by column.
struct AuditOutboxRow {
    Uuid id;
    std::string thread_id, request_type, target, decision, decided_by;
    Timestamp occurred_at{};
    std::optional<std::string> title;  // none when the thread is gone
};
HALVO_RECORD(AuditOutboxRow, HALVO_F("id", id), HALVO_F("thread_id", thread_id),
             HALVO_F("request_type", request_type), HALVO_F("target", target),
             HALVO_F("decision", decision), HALVO_F("decided_by", decided_by),
             HALVO_F("occurred_at", occurred_at), HALVO_F("title", title))

// One decision as the cloud receives it.
struct AuditEvent {
    std::string id, thread_id, agent_label, request_type, target, decision, decided_by;
    std::string occurred_at;  // RFC 3339 with the offset +00:00
};
HALVO_RECORD(AuditEvent, HALVO_F("id", id), HALVO_F("thread_id", thread_id),
             HALVO_F("agent_label", agent_label), HALVO_F("request_type", request_type),
             HALVO_F("target", target), HALVO_F("decision", decision),
             HALVO_F("decided_by", decided_by), HALVO_F("occurred_at", occurred_at))

// The body posted with a batch of decisions.
struct AuditUpload {
    std::vector<AuditEvent> events;
};
HALVO_RECORD(AuditUpload, HALVO_F("events", events))

// The agent label is the row's title cut to its first 48 characters, or empty without one.
AuditEvent audit_event(const AuditOutboxRow& row);

struct ProjectAgentStatus {
    bool active = false;
    std::optional<std::string> setup_thread_id;
};
HALVO_RECORD(ProjectAgentStatus, HALVO_F("active", active),
             HALVO_F("setupThreadId", setup_thread_id))

// The answer of a thread's task run owner; the command answers null when no run owns the thread.
struct TaskRunOwner {
    std::optional<std::string> owner_id;
    bool runner_is_owner = false;
};
HALVO_RECORD(TaskRunOwner, HALVO_F("ownerId", owner_id), HALVO_F("runnerIsOwner", runner_is_owner))

// What an agent session touched. Times are RFC 3339 text with the offset +00:00.
struct SessionAsset {
    std::string key, kind, action, title;
    std::optional<std::string> rel_path;
    std::optional<Uuid> space_id;
    std::optional<std::string> abs_path, task_id, app_slug, collection_rel, collection_name;
    bool exists = false;
    std::string first_at, last_at, source;
};
HALVO_RECORD(SessionAsset, HALVO_F("key", key), HALVO_F("kind", kind), HALVO_F("action", action),
             HALVO_F("title", title), HALVO_F("relPath", rel_path), HALVO_F("spaceId", space_id),
             HALVO_F("absPath", abs_path), HALVO_F("taskId", task_id), HALVO_F("appSlug", app_slug),
             HALVO_F("collectionRel", collection_rel), HALVO_F("collectionName", collection_name),
             HALVO_F("exists", exists), HALVO_F("firstAt", first_at), HALVO_F("lastAt", last_at),
             HALVO_F("source", source))

// One file attached to a turn from the linked chat.
struct TurnAttachment {
    std::string attachment_id, kind, name, mime;
};
HALVO_RECORD(TurnAttachment, HALVO_F("attachmentId", attachment_id), HALVO_F("kind", kind).dflt(),
             HALVO_F("name", name).dflt(), HALVO_F("mime", mime).dflt())

}  // namespace halvo::records
