// Thread visibility: the predicate texts and the check by id.
#include "agent/threads.hpp"

#include "identity/identity.hpp"
#include "spaces/person_owner.hpp"

namespace halvo::agent {

namespace {
std::string prefix_of(std::string_view qualifier) {
    return qualifier.empty() ? std::string() : std::string(qualifier) + ".";
}
}  // namespace

std::string thread_unbound_sql(std::string_view qualifier) {
    const auto p = prefix_of(qualifier);
    std::string out;
    for (const char* column : {"channel_id", "root_message_id", "cloud_turn_id", "task_run_id"}) {
        if (!out.empty()) out += " and ";
        out += p + column + " is null";
    }
    return out;
}

std::string thread_owner_sql(std::string_view qualifier, std::string_view person_param) {
    return "(not (" + prefix_of(qualifier) + "scope in ('cohalvo', 'meeting') or (" +
           thread_unbound_sql(qualifier) + ")) or " +
           spaces::owned_sql_at(qualifier, person_param, "created_at") + ")";
}

bool thread_visible_to_user(const db::Pool& pool, const std::string& thread_id) {
    auto person = identity::load_current_session();
    if (!person) return false;
    static const std::string statement =
        "select exists(select 1 from agent_threads where id = $1 and " +
        thread_owner_sql("agent_threads", "$2") + ") as visible";
    return pool.query_one(statement, {thread_id, *person}).boolean("visible");
}

}  // namespace halvo::agent
