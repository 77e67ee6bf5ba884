// The agent event log: storing one event of a thread, and the store-then-emit step that sends
// every event to the front end as "agent://event" (with its row id when it was stored).
#pragma once

#include <cstdint>
#include <string>

#include "db/pool.hpp"
#include "records/agent_event.hpp"
#include "shell/shell.hpp"

namespace halvo::agent {

// `insert_agent_event`: one `agent_events` row (thread, turn id by kind, kind, the whole event as
// JSON) and the thread's `updated_at` touched; returns the row's id. Throws when the event does
// not serialise (nothing written), when the insert is refused (an unknown thread, for one) or when
// the touch fails (the row stays).
std::int64_t insert_agent_event(const db::Pool& pool, const std::string& thread_id,
                                const records::AgentEvent& event);

// Whether events of this kind go into a thread's history at all (final events of a turn,
// approvals, questions, compactions, assets and errors; never deltas, status or usage).
bool stored_event_kind(const records::AgentEvent& event);

// `persist_thread_event`: stores the event when its kind is kept and the thread exists and is not
// bound to a channel, then emits "agent://event" {threadId, eventId, event} in every case, with
// the stored id or null. A failed store is written to standard error as "agent: failed to persist
// <kind> for <thread>: <error>"; a failed channel lookup skips the store silently. Never throws.
void persist_thread_event(const db::Pool& pool, const shell::AppHandle& app,
                          const std::string& thread_id, const records::AgentEvent& event);

}  // namespace halvo::agent
