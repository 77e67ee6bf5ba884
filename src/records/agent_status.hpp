// Usage rows shipped to the cloud and summed per day, the stalled-sync row, the knowledge state
// file of a Space, orb turns and their state changes, and the option of an ask-user question.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.hpp"
#include "records/agent_audit.hpp"
#include "records/agent_event.hpp"
#include "records/attention.hpp"

namespace halvo::records {

// The shipped columns of one `agent_usage_outbox` row.
struct UsageOutboxRow {
    std::string turn_id, thread_id, surface, driver;
    OptText model;
    std::optional<Uuid> project_id;
    std::int64_t input_tokens = 0, output_tokens = 0, cache_write_tokens = 0, cache_read_tokens = 0;
    std::optional<double> reported_cost_usd;
    Timestamp started_at{}, ended_at{};
};
HALVO_RECORD(UsageOutboxRow, HALVO_F("turn_id", turn_id), HALVO_F("thread_id", thread_id),
             HALVO_F("surface", surface), HALVO_F("driver", driver), HALVO_F("model", model),
             HALVO_F("project_id", project_id), HALVO_F("input_tokens", input_tokens),
             HALVO_F("output_tokens", output_tokens),
             HALVO_F("cache_write_tokens", cache_write_tokens),
             HALVO_F("cache_read_tokens", cache_read_tokens),
             HALVO_F("reported_cost_usd", reported_cost_usd), HALVO_F("started_at", started_at),
             HALVO_F("ended_at", ended_at))

// One turn as the cloud receives it. Instants are "+00:00" texts and `local_day` is the date of
// `ended_at` in this machine's zone, so they are texts here.
struct UsageTurn {
    std::string turn_id, thread_id, surface, driver;
    OptText model;
    std::optional<Uuid> project_id;
    std::int64_t input_tokens = 0, output_tokens = 0, cache_write_tokens = 0, cache_read_tokens = 0;
    std::optional<double> reported_cost_usd;  // a non-finite cost is written as null
    std::string started_at, ended_at, local_day;
};
HALVO_RECORD(UsageTurn, HALVO_F("turn_id", turn_id), HALVO_F("thread_id", thread_id),
             HALVO_F("surface", surface), HALVO_F("driver", driver), HALVO_F("model", model),
             HALVO_F("project_id", project_id), HALVO_F("input_tokens", input_tokens),
             HALVO_F("output_tokens", output_tokens),
             HALVO_F("cache_write_tokens", cache_write_tokens),
             HALVO_F("cache_read_tokens", cache_read_tokens),
             HALVO_F("reported_cost_usd", reported_cost_usd), HALVO_F("started_at", started_at),
             HALVO_F("ended_at", ended_at), HALVO_F("local_day", local_day))

// `utc_offset_seconds` is the machine zone's offset at `ended_at` (the caller asks the zone).
UsageTurn usage_turn(const UsageOutboxRow& row, std::int64_t utc_offset_seconds);
// The body of the request to the usage route: {"turns":[...]}, each turn an in-memory JSON value,
// so its keys are written in byte order.
std::string usage_turns_body(const std::vector<UsageTurn>& turns);

struct DailyUsageRow {
    std::string day, model, surface;
    std::int64_t turns = 0, input = 0, output = 0, cache_write = 0, cache_read = 0;
};
HALVO_RECORD(DailyUsageRow, HALVO_F("day", day), HALVO_F("model", model),
             HALVO_F("surface", surface), HALVO_F("turns", turns), HALVO_F("input", input),
             HALVO_F("output", output), HALVO_F("cache_write", cache_write),
             HALVO_F("cache_read", cache_read))

// One Space for the attention feed's stalled list; the last three columns may be missing from the
// result. The inbox completes it, with the two sync questions, into a StalledSpaceItem.
struct StalledSyncRow {
    Uuid project_id;
    std::string project_name;
    Timestamp last_synced_at{};
    OptText reason;
    std::int64_t pending = 0;
    bool backed_up = false;
    std::int64_t commits_to_publish = 0;
    bool support_notified = false;
};
HALVO_RECORD(StalledSyncRow, HALVO_F("project_id", project_id),
             HALVO_F("project_name", project_name), HALVO_F("last_synced_at", last_synced_at),
             HALVO_F("reason", reason), HALVO_F("pending", pending),
             HALVO_F("backed_up", backed_up).dflt(),
             HALVO_F("commits_to_publish", commits_to_publish).dflt(),
             HALVO_F("support_notified", support_notified).dflt())

// `.halvo/knowledge.json` of a Space: `seeded_at` is a "+00:00" time text.
struct KnowledgeSeedState {
    bool seeded = false;
    OptText seeded_at;
    bool task_seeded = false;
};
HALVO_RECORD(KnowledgeSeedState, HALVO_F("seeded", seeded).dflt(), HALVO_F("seeded_at", seeded_at),
             HALVO_F("task_seeded", task_seeded).dflt())

// Never fails: a file that cannot be read or does not read gives the default state.
KnowledgeSeedState read_knowledge_seed_state(std::string_view file_text);
// Pretty-printed with two-space indentation, every key, in declared order.
std::string write_knowledge_seed_state(const KnowledgeSeedState& s);

struct OrbTurnInfo {
    std::string id, chat_id, prompt;
    std::vector<TurnAttachment> attachments;
    bool transcribed = false;
};
HALVO_RECORD(OrbTurnInfo, HALVO_F("id", id), HALVO_F("chatId", chat_id), HALVO_F("prompt", prompt),
             HALVO_F("attachments", attachments).dflt(), HALVO_F("transcribed", transcribed).dflt())

struct OrbTurnEvent {
    OptText turn_id;
    std::string chat_id, user_id, state;
};
HALVO_RECORD(OrbTurnEvent, HALVO_F("turnId", turn_id), HALVO_F("chatId", chat_id),
             HALVO_F("userId", user_id), HALVO_F("state", state))

// The option of an `ask_user` question: the same keys and reading as a question's option.
using AskUserOption = QuestionOption;

}  // namespace halvo::records
