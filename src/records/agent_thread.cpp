// Live-session summaries (kind, idle time, order) and the clamp of stored-event page sizes.
#include "records/agent_thread.hpp"

#include <algorithm>

namespace halvo::records {

LiveSessionSummary live_session_summary(const LiveSessionRow& row, std::uint64_t memory_bytes) {
    LiveSessionSummary s;
    s.thread_id = row.id;
    s.title = row.title;
    s.kind = row.taskish              ? "task"
             : row.channelish         ? "channel"
             : row.scope == "cohalvo" ? "orb"
                                      : "project";
    s.agent_name = row.agent_name;
    if (s.agent_name && s.agent_name->empty()) s.agent_name.reset();
    s.project_name = row.project_name;
    s.status = row.status;
    s.idle_seconds = row.status == "idle" ? std::max<std::int64_t>(0, row.idle_seconds) : 0;
    s.memory_bytes = memory_bytes;
    return s;
}

void sort_live_sessions(std::vector<LiveSessionSummary>& list) {
    auto rank = [](const std::string& status) {
        return status == "running" ? 0 : status == "waiting_approval" ? 1 : 2;
    };
    std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
        const int ra = rank(a.status), rb = rank(b.status);
        if (ra != rb) return ra < rb;
        if (a.idle_seconds != b.idle_seconds) return a.idle_seconds < b.idle_seconds;
        return a.title < b.title;
    });
}

std::int64_t event_page_limit(std::optional<std::int64_t> requested) {
    return std::clamp<std::int64_t>(requested.value_or(100), 1, 200);
}

}  // namespace halvo::records
