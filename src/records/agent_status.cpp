// Usage turns for the cloud (instants with +00:00, the local day) and the knowledge state file,
// whose reading never fails.
#include "records/agent_status.hpp"

#include <chrono>
#include <nlohmann/json.hpp>

#include "core/error.hpp"

namespace halvo::records {

UsageTurn usage_turn(const UsageOutboxRow& row, std::int64_t utc_offset_seconds) {
    UsageTurn t;
    t.turn_id = row.turn_id;
    t.thread_id = row.thread_id;
    t.surface = row.surface;
    t.driver = row.driver;
    t.model = row.model;
    t.project_id = row.project_id;
    t.input_tokens = row.input_tokens;
    t.output_tokens = row.output_tokens;
    t.cache_write_tokens = row.cache_write_tokens;
    t.cache_read_tokens = row.cache_read_tokens;
    t.reported_cost_usd = row.reported_cost_usd;
    t.started_at = format_rfc3339_offset(row.started_at);
    t.ended_at = format_rfc3339_offset(row.ended_at);
    const auto local = row.ended_at + std::chrono::seconds(utc_offset_seconds);
    const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(local)};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    t.local_day = buf;
    return t;
}

std::string usage_turns_body(const std::vector<UsageTurn>& turns) {
    // The record writer keeps declared order; the cloud's body is a JSON value with sorted keys.
    nlohmann::json body = {{"turns", nlohmann::json::array()}};
    for (const auto& t : turns) body["turns"].push_back(nlohmann::json::parse(rec::write(t)));
    return body.dump();
}

KnowledgeSeedState read_knowledge_seed_state(std::string_view file_text) {
    try {
        return rec::read<KnowledgeSeedState>(file_text);
    } catch (const Error&) {
        return {};
    }
}

std::string write_knowledge_seed_state(const KnowledgeSeedState& s) {
    return rec::write_pretty(s);
}

}  // namespace halvo::records
