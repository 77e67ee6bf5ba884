// The agent event log and the store-then-emit step.
#include "agent/events.hpp"

#include <cstdio>
#include <optional>
#include <type_traits>
#include <variant>

#include "core/best_effort.hpp"
#include "core/error.hpp"
#include "core/record.hpp"

namespace halvo::agent {

std::int64_t insert_agent_event(const db::Pool& pool, const std::string& thread_id,
                                const records::AgentEvent& event) {
    auto payload = rec::write(event);
    // The event and its thread's stamp are one change: neither is kept without the other.
    const auto id = pool.transaction([&](db::Transaction& tx) {
        auto row = tx.query_one(
            "insert into agent_events (thread_id, turn_id, kind, payload) values ($1, $2, $3, $4) "
            "returning id",
            {thread_id, records::event_turn_id(event), records::event_kind(event),
             db::Json{std::move(payload)}});
        tx.execute("update agent_threads set updated_at = now() where id = $1", {thread_id});
        return row.int64("id");
    });
    // Turn waiters are woken here by a stored "turnCompleted" once their registry exists.
    return id;
}

bool stored_event_kind(const records::AgentEvent& event) {
    namespace ev = records::event;
    return std::visit(
        [](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            return std::is_same_v<T, ev::UserMessage> || std::is_same_v<T, ev::TurnCompleted> ||
                   std::is_same_v<T, ev::ItemCompleted> ||
                   std::is_same_v<T, ev::ApprovalRequested> ||
                   std::is_same_v<T, ev::ApprovalResolved> ||
                   std::is_same_v<T, ev::QuestionAsked> ||
                   std::is_same_v<T, ev::QuestionAnswered> || std::is_same_v<T, ev::Compacted> ||
                   std::is_same_v<T, ev::AssetTouched> || std::is_same_v<T, ev::Error>;
        },
        event.value);
}

namespace {

// True when the thread exists and no channel is bound to it; a failed lookup counts as false.
bool unbound_from_channel(const db::Pool& pool, const std::string& thread_id) {
    try {
        auto row = pool.query_opt(
            "select channel_id is null as unbound from agent_threads where id = $1", {thread_id});
        return row && row->boolean("unbound");
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

void persist_thread_event(const db::Pool& pool, const shell::AppHandle& app,
                          const std::string& thread_id, const records::AgentEvent& event) {
    std::optional<std::int64_t> event_id;
    if (stored_event_kind(event) && unbound_from_channel(pool, thread_id)) {
        try {
            event_id = insert_agent_event(pool, thread_id, event);
        } catch (const std::exception& e) {
            auto line = "agent: failed to persist " + std::string(records::event_kind(event)) +
                        " for " + thread_id + ": " + display_chain(e) + "\n";
            std::fputs(line.c_str(), stderr);
            std::fflush(stderr);
        }
    }
    if (!app.valid()) return;
    try {
        app.emit("agent://event",
                 rec::write(records::AgentEventEnvelope{thread_id, event_id, event}));
    } catch (const std::exception&) {
        log_best_effort_failure("halvo_lib::agent", "emitting agent://event");
    }
}

}  // namespace halvo::agent
