// Attention feed records: the Inbox's feed with one list per kind of waiting item, the item
// records, and the database rows they are built from.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/record.hpp"
#include "records/agent_event.hpp"
#include "records/drive.hpp"
#include "records/org.hpp"
#include "records/sync.hpp"

namespace halvo::records {

struct PendingApprovalItem {
    std::string thread_id;
    std::optional<Uuid> home_project_id;
    OptText project_name, agent_name;
    std::string thread_title;
    ApprovalRequest request;
    Timestamp requested_at{};
    bool live = false;
};
HALVO_RECORD(PendingApprovalItem, HALVO_F("threadId", thread_id),
             HALVO_F("homeProjectId", home_project_id), HALVO_F("projectName", project_name),
             HALVO_F("agentName", agent_name), HALVO_F("threadTitle", thread_title),
             HALVO_F("request", request), HALVO_F("requestedAt", requested_at),
             HALVO_F("live", live))

struct PendingQuestionItem {
    std::string thread_id;
    std::optional<Uuid> home_project_id;
    OptText project_name, agent_name;
    std::string thread_title;
    QuestionRequest request;
    Timestamp asked_at{};
    bool live = false;
};
HALVO_RECORD(PendingQuestionItem, HALVO_F("threadId", thread_id),
             HALVO_F("homeProjectId", home_project_id), HALVO_F("projectName", project_name),
             HALVO_F("agentName", agent_name), HALVO_F("threadTitle", thread_title),
             HALVO_F("request", request), HALVO_F("askedAt", asked_at), HALVO_F("live", live))

struct ThreadErrorItem {
    std::string thread_id;
    std::optional<Uuid> home_project_id;
    OptText project_name, agent_name;
    std::string thread_title;
    OptText last_error, cause;
    Timestamp at{};
};
HALVO_RECORD(ThreadErrorItem, HALVO_F("threadId", thread_id),
             HALVO_F("homeProjectId", home_project_id), HALVO_F("projectName", project_name),
             HALVO_F("agentName", agent_name), HALVO_F("threadTitle", thread_title),
             HALVO_F("lastError", last_error), HALVO_F("cause", cause), HALVO_F("at", at))

struct RecentTurnItem {
    std::string thread_id;
    Uuid home_project_id;
    std::string project_uid, project_name;
    OptText agent_name;
    std::string thread_title;
    Timestamp at{};
};
HALVO_RECORD(RecentTurnItem, HALVO_F("threadId", thread_id),
             HALVO_F("homeProjectId", home_project_id), HALVO_F("projectUid", project_uid),
             HALVO_F("projectName", project_name), HALVO_F("agentName", agent_name),
             HALVO_F("threadTitle", thread_title), HALVO_F("at", at))

struct TaskWaitItem {
    std::string run_id, task_id, task_name, request_id, request_type;
    OptText command, cwd, reason;
    std::optional<nlohmann::json> question;
    OptText runner_name;
    bool runner_outdated = false;
    OptText home_project_id;
    Timestamp paused_at{};
};
HALVO_RECORD(TaskWaitItem, HALVO_F("runId", run_id).column("run_id"),
             HALVO_F("taskId", task_id).column("task_id"),
             HALVO_F("taskName", task_name).column("task_name"),
             HALVO_F("requestId", request_id).column("request_id"),
             HALVO_F("requestType", request_type).column("request_type"),
             HALVO_F("command", command), HALVO_F("cwd", cwd), HALVO_F("reason", reason),
             HALVO_F("question", question), HALVO_F("runnerName", runner_name).column("runner_name"),
             HALVO_F("runnerOutdated", runner_outdated).column("runner_outdated"),
             HALVO_F("homeProjectId", home_project_id).column("home_project_id"),
             HALVO_F("pausedAt", paused_at).column("paused_at"))

struct ConflictItem {
    Uuid project_id;
    std::string project_name, rel_path;
    Timestamp created_at{};
    std::string origin;  // "peers" or "head"
    OptText copy_rel_path, mine_at;
};
HALVO_RECORD(ConflictItem, HALVO_F("projectId", project_id), HALVO_F("projectName", project_name),
             HALVO_F("relPath", rel_path), HALVO_F("createdAt", created_at),
             HALVO_F("origin", origin), HALVO_F("copyRelPath", copy_rel_path),
             HALVO_F("mineAt", mine_at))

struct StalledSpaceItem {
    Uuid project_id;
    std::string project_name;
    Timestamp last_synced_at{};
    OptText reason;
    std::int64_t pending = 0;
    bool backed_up = false;
    std::int64_t commits_to_publish = 0;
    bool support_notified = false;
    std::optional<MassDeleteAsk> mass_delete;
    std::optional<ScaleAsk> scale;
};
HALVO_RECORD(StalledSpaceItem, HALVO_F("projectId", project_id),
             HALVO_F("projectName", project_name), HALVO_F("lastSyncedAt", last_synced_at),
             HALVO_F("reason", reason), HALVO_F("pending", pending), HALVO_F("backedUp", backed_up),
             HALVO_F("commitsToPublish", commits_to_publish),
             HALVO_F("supportNotified", support_notified), HALVO_F("massDelete", mass_delete),
             HALVO_F("scale", scale))

struct BehindSpaceItem {
    Uuid project_id;
    std::string project_name;
    Timestamp remote_last_push_at{}, last_synced_at{};
};
HALVO_RECORD(BehindSpaceItem, HALVO_F("projectId", project_id),
             HALVO_F("projectName", project_name), HALVO_F("remoteLastPushAt", remote_last_push_at),
             HALVO_F("lastSyncedAt", last_synced_at))

struct UnwritablePathsItem {
    Uuid project_id;
    std::string project_name;
    std::vector<std::string> paths;
};
HALVO_RECORD(UnwritablePathsItem, HALVO_F("projectId", project_id),
             HALVO_F("projectName", project_name), HALVO_F("paths", paths))

struct RebuildItem {
    Uuid id, project_id;
    std::string project_name, reason;
    std::vector<std::string> restored;
    std::int32_t files_indexed = 0;
    Timestamp at{};
};
HALVO_RECORD(RebuildItem, HALVO_F("id", id), HALVO_F("projectId", project_id),
             HALVO_F("projectName", project_name), HALVO_F("reason", reason),
             HALVO_F("restored", restored), HALVO_F("filesIndexed", files_indexed),
             HALVO_F("at", at))

struct RenamePair {
    std::string from, to;
};
HALVO_RECORD(RenamePair, HALVO_F("from", from), HALVO_F("to", to))

struct RenamedItem {
    Uuid project_id;
    std::string project_name;
    std::vector<RenamePair> renames;
    Timestamp at{};
};
HALVO_RECORD(RenamedItem, HALVO_F("projectId", project_id), HALVO_F("projectName", project_name),
             HALVO_F("renames", renames), HALVO_F("at", at))

struct LostProjectItem {
    Uuid channel_id;
    std::string project_name, visibility, reason;
    OptText by_name;
    Timestamp lost_at{};
};
HALVO_RECORD(LostProjectItem, HALVO_F("channelId", channel_id),
             HALVO_F("projectName", project_name), HALVO_F("visibility", visibility),
             HALVO_F("reason", reason), HALVO_F("byName", by_name), HALVO_F("lostAt", lost_at))

struct KeptFromSplitItem {
    Uuid workspace_id;
    std::string dir, reason;
    OptText project_uid;
    std::optional<Uuid> personal_id;
    OptText kept_at;
    std::int32_t files = 0;
    Timestamp at{};
};
HALVO_RECORD(KeptFromSplitItem, HALVO_F("workspaceId", workspace_id), HALVO_F("dir", dir),
             HALVO_F("reason", reason), HALVO_F("projectUid", project_uid),
             HALVO_F("personalId", personal_id), HALVO_F("keptAt", kept_at),
             HALVO_F("files", files), HALVO_F("at", at))

struct SplitPendingItem {
    Uuid workspace_id, general_id;
    std::string dir;
    Uuid project_id;
    OptText project_uid;
    std::string reason;
    OptText locked_path;
    std::string detail;
    Timestamp since{}, last_tried_at{};
    std::int32_t attempts = 0;
};
HALVO_RECORD(SplitPendingItem, HALVO_F("workspaceId", workspace_id),
             HALVO_F("generalId", general_id), HALVO_F("dir", dir),
             HALVO_F("projectId", project_id), HALVO_F("projectUid", project_uid),
             HALVO_F("reason", reason), HALVO_F("lockedPath", locked_path),
             HALVO_F("detail", detail), HALVO_F("since", since),
             HALVO_F("lastTriedAt", last_tried_at), HALVO_F("attempts", attempts))

struct FailedSendItem {
    Uuid id;
    std::string account_email, subject, status;
    OptText error;
    Timestamp send_after{};
};
HALVO_RECORD(FailedSendItem, HALVO_F("id", id), HALVO_F("accountEmail", account_email),
             HALVO_F("subject", subject), HALVO_F("status", status), HALVO_F("error", error),
             HALVO_F("sendAfter", send_after))

struct AttentionFeed {
    std::vector<PendingApprovalItem> approvals;
    std::vector<PendingQuestionItem> questions;
    std::vector<ThreadErrorItem> errors;
    std::vector<ConflictItem> conflicts;
    std::vector<RecentTurnItem> recent_turns;
    std::vector<FailedSendItem> outbox_failed;
    std::vector<StalledSpaceItem> stalled;
    std::vector<BehindSpaceItem> behind;
    std::optional<DriveUsage> drive;
    std::vector<UnwritablePathsItem> unwritable;
    std::vector<LostProjectItem> lost_projects;
    std::vector<KeptFromSplitItem> kept_from_split;
    std::vector<SplitPendingItem> split_pending;
    std::vector<RebuildItem> rebuilt;
    std::vector<RenamedItem> renamed;
    std::vector<NoticeView> notices;
    std::vector<TaskWaitItem> task_waits;
};
HALVO_RECORD(AttentionFeed, HALVO_F("approvals", approvals), HALVO_F("questions", questions),
             HALVO_F("errors", errors), HALVO_F("conflicts", conflicts),
             HALVO_F("recentTurns", recent_turns), HALVO_F("outboxFailed", outbox_failed),
             HALVO_F("stalled", stalled), HALVO_F("behind", behind), HALVO_F("drive", drive),
             HALVO_F("unwritable", unwritable), HALVO_F("lostProjects", lost_projects),
             HALVO_F("keptFromSplit", kept_from_split), HALVO_F("splitPending", split_pending),
             HALVO_F("rebuilt", rebuilt), HALVO_F("renamed", renamed), HALVO_F("notices", notices),
             HALVO_F("taskWaits", task_waits))

// ---- rows --------------------------------------------------------------------------------------

struct AttentionThreadRow {
    std::string id;
    std::optional<Uuid> home_project_id;
    OptText project_name, agent_name;
    std::string title, status;
    OptText last_error;
    std::string driver;
    Timestamp updated_at{};
};
HALVO_RECORD(AttentionThreadRow, HALVO_F("id", id), HALVO_F("home_project_id", home_project_id),
             HALVO_F("project_name", project_name), HALVO_F("agent_name", agent_name),
             HALVO_F("title", title), HALVO_F("status", status), HALVO_F("last_error", last_error),
             HALVO_F("driver", driver), HALVO_F("updated_at", updated_at))

struct PendingRequestRow {
    std::string thread_id;
    nlohmann::json payload;
    Timestamp created_at{};
};
HALVO_RECORD(PendingRequestRow, HALVO_F("thread_id", thread_id), HALVO_F("payload", payload),
             HALVO_F("created_at", created_at))

// Read from its query by the snake_case columns of TaskWaitItem (one declaration for both).
using TaskWaitRow = TaskWaitItem;

struct BehindSpaceRow {
    Uuid project_id;
    std::string project_name;
    Timestamp remote_last_push_at{}, last_synced_at{};
};
HALVO_RECORD(BehindSpaceRow, HALVO_F("project_id", project_id),
             HALVO_F("project_name", project_name),
             HALVO_F("remote_last_push_at", remote_last_push_at),
             HALVO_F("last_synced_at", last_synced_at))

struct LostProjectRow {
    Uuid channel_id;
    std::string project_name, visibility, reason;
    OptText by_name;
    Timestamp lost_at{};
};
HALVO_RECORD(LostProjectRow, HALVO_F("channel_id", channel_id),
             HALVO_F("project_name", project_name), HALVO_F("visibility", visibility),
             HALVO_F("reason", reason), HALVO_F("by_name", by_name), HALVO_F("lost_at", lost_at))

struct RebuildRow {
    Uuid id, project_id;
    std::string project_name, reason;
    std::vector<std::string> restored;  // a JSON array of strings in its column
    std::int32_t files_indexed = 0;
    Timestamp at{};
};
HALVO_RECORD(RebuildRow, HALVO_F("id", id), HALVO_F("project_id", project_id),
             HALVO_F("project_name", project_name), HALVO_F("reason", reason),
             HALVO_F("restored", restored), HALVO_F("files_indexed", files_indexed),
             HALVO_F("at", at))

}  // namespace halvo::records
