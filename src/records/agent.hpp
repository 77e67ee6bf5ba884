// Agent thread records: event and thread rows read back, the native tools' session list, the
// engine catalogue, the machine's agent defaults, engine process files, install progress,
// sign-in status and the item of an engine notification.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/record.hpp"
#include "records/agent_event.hpp"

namespace halvo::records {

struct AgentEventRow {
    std::int64_t id = 0;
    std::string thread_id;
    OptText turn_id;
    std::string kind;
    nlohmann::json payload;
    Timestamp created_at{};
};
// camelCase keys for the front end, snake_case columns in the row.
HALVO_RECORD(AgentEventRow, HALVO_F("id", id), HALVO_F("threadId", thread_id).column("thread_id"),
             HALVO_F("turnId", turn_id).column("turn_id"), HALVO_F("kind", kind),
             HALVO_F("payload", payload), HALVO_F("createdAt", created_at).column("created_at"))

// The history item of the Inbox: camelCase keys in JSON, snake_case columns in rows.
struct AgentHistoryItem {
    std::int64_t event_id = 0;
    std::string thread_id;
    std::optional<Uuid> home_project_id;
    OptText project_uid, project_name, agent_name;
    std::string thread_title, kind;
    nlohmann::json payload;
    Timestamp at{};
};
HALVO_RECORD(AgentHistoryItem, HALVO_F("eventId", event_id).column("event_id"),
             HALVO_F("threadId", thread_id).column("thread_id"),
             HALVO_F("homeProjectId", home_project_id).column("home_project_id"),
             HALVO_F("projectUid", project_uid).column("project_uid"),
             HALVO_F("projectName", project_name).column("project_name"),
             HALVO_F("agentName", agent_name).column("agent_name"),
             HALVO_F("threadTitle", thread_title).column("thread_title"), HALVO_F("kind", kind),
             HALVO_F("payload", payload), HALVO_F("at", at))
// The history query's row: the same record, read by its snake_case columns.
using AgentHistoryRow = AgentHistoryItem;

struct LiveSessionRow {
    std::string id, title, scope, status;
    std::int64_t idle_seconds = 0;
    bool taskish = false, channelish = false;
    OptText agent_name, project_name;
};
HALVO_RECORD(LiveSessionRow, HALVO_F("id", id), HALVO_F("title", title), HALVO_F("scope", scope),
             HALVO_F("status", status), HALVO_F("idle_seconds", idle_seconds),
             HALVO_F("taskish", taskish), HALVO_F("channelish", channelish),
             HALVO_F("agent_name", agent_name), HALVO_F("project_name", project_name))

struct InlineImageEventRow {
    std::int64_t id = 0;
    nlohmann::json payload;
    std::optional<Uuid> home_project_id, workspace_id;
};
HALVO_RECORD(InlineImageEventRow, HALVO_F("id", id), HALVO_F("payload", payload),
             HALVO_F("home_project_id", home_project_id), HALVO_F("workspace_id", workspace_id))

struct SessionListEntry {
    std::string id, title, kind;
    OptText project_name, project_uid, agent_name;
    std::string status, started_by;
    Timestamp last_activity_at{};
    bool is_self = false;
};
HALVO_RECORD(SessionListEntry, HALVO_F("id", id), HALVO_F("title", title), HALVO_F("kind", kind),
             HALVO_F("projectName", project_name), HALVO_F("projectUid", project_uid),
             HALVO_F("agentName", agent_name), HALVO_F("status", status),
             HALVO_F("startedBy", started_by), HALVO_F("lastActivityAt", last_activity_at),
             HALVO_F("isSelf", is_self))

struct DriverCapabilities {
    std::vector<std::string> permission_modes;
    bool plan = false;
    std::vector<std::string> reasoning_efforts;
    bool interrupt = false, per_action_approval = false, steer = false;
};
HALVO_RECORD(DriverCapabilities, HALVO_F("permissionModes", permission_modes),
             HALVO_F("plan", plan), HALVO_F("reasoningEfforts", reasoning_efforts),
             HALVO_F("interrupt", interrupt), HALVO_F("perActionApproval", per_action_approval),
             HALVO_F("steer", steer))

struct DriverCatalogEntry {
    std::string kind, label;
    bool available = false;
    DriverCapabilities capabilities;
};
HALVO_RECORD(DriverCatalogEntry, HALVO_F("kind", kind), HALVO_F("label", label),
             HALVO_F("available", available), HALVO_F("capabilities", capabilities))

struct AgentDefaults {
    OptText driver, model, mode, effort;
    std::optional<std::vector<std::string>> allowed_drivers;
};
HALVO_RECORD(AgentDefaults, HALVO_F("driver", driver), HALVO_F("model", model),
             HALVO_F("mode", mode), HALVO_F("effort", effort),
             HALVO_F("allowedDrivers", allowed_drivers))

// An engine process file in `engine-pids`.
struct EngineRecord {
    std::uint32_t pid = 0;
    std::string exe;
    std::uint64_t start_time = 0;
    std::optional<std::uint32_t> pgid;
};
HALVO_RECORD(EngineRecord, HALVO_F("pid", pid), HALVO_F("exe", exe),
             HALVO_F("start_time", start_time), HALVO_F("pgid", pgid))

struct EngineProgress {
    std::string kind, phase;
    std::uint64_t received = 0;
    std::optional<std::uint64_t> total;
};
HALVO_RECORD(EngineProgress, HALVO_F("kind", kind), HALVO_F("phase", phase),
             HALVO_F("received", received), HALVO_F("total", total))

struct EngineSignIn {
    std::string kind;
    std::optional<bool> signed_in;
    OptText account;
};
HALVO_RECORD(EngineSignIn, HALVO_F("kind", kind), HALVO_F("signedIn", signed_in),
             HALVO_F("account", account))

// The item of a notification of the Codex engine (under "params" / "item").
struct Item {
    OptText id, type;
};
HALVO_RECORD(Item, HALVO_F("id", id).dflt(), HALVO_F("type", type).dflt())

}  // namespace halvo::records
