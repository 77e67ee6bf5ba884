// Table categories, the storage breakdown and its two commands.
#include "maintenance/storage.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>

#include "core/text.hpp"

namespace halvo::maintenance {

std::string table_category(std::string_view t) {
    using text::starts_with;
    if (starts_with(t, "agent_")) return "agents";
    if (starts_with(t, "email_")) return "email";
    if (starts_with(t, "calendar") || starts_with(t, "reminders") || t == "events")
        return "calendar";
    if (starts_with(t, "channel") || starts_with(t, "dm_") || t == "messages") return "chat";
    if (t == "pages" || t == "files" || t == "links" || t == "views" || t == "blobs" ||
        t == "collections" || t == "projects")
        return "wiki";
    return "other";
}

std::string rfc3339_utc(Clock::SysTime t) {
    using namespace std::chrono;
    auto secs = floor<seconds>(t);
    auto micros = duration_cast<microseconds>(t - secs).count();
    auto tt = system_clock::to_time_t(secs);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    std::string out = buf;
    if (micros != 0)
        out += micros % 1000 == 0 ? fmt::format(".{:03}", micros / 1000)
                                  : fmt::format(".{:06}", micros);
    return out + "+00:00";
}

std::string to_json(const StorageBreakdown& b) {
    nlohmann::ordered_json j;
    j["database_bytes"] = b.database_bytes;
    j["categories"] = nlohmann::ordered_json::array();
    for (const auto& c : b.categories)
        j["categories"].push_back({{"key", c.key}, {"bytes", c.bytes}});
    j["last_cleanup"] =
        b.last_cleanup ? nlohmann::ordered_json(*b.last_cleanup) : nlohmann::ordered_json(nullptr);
    return j.dump();
}

StorageBreakdown compute_storage_breakdown(const db::Pool& pool) {
    std::map<std::string, std::int64_t> totals;  // alphabetical, the order ties keep
    for (const auto& row :
         pool.query("select relname::text as table, pg_total_relation_size(relid) as bytes\n"
                    "from pg_catalog.pg_stat_user_tables"))
        totals[table_category(row.text("table"))] += row.int64("bytes");
    StorageBreakdown out;
    for (auto& [key, bytes] : totals) out.categories.push_back({key, bytes});
    std::stable_sort(out.categories.begin(), out.categories.end(),
                     [](const auto& a, const auto& b) { return a.bytes > b.bytes; });
    out.database_bytes =
        pool.query_one("select pg_database_size(current_database())").int64("pg_database_size");
    auto last = pool.query_opt(
        "select last_vacuum from pg_catalog.pg_stat_user_tables\n"
        "where relname = 'channel_messages_cache'");
    if (last) {
        if (auto t = last->opt_timestamptz("last_vacuum")) out.last_cleanup = rfc3339_utc(*t);
    }
    return out;
}

StorageBreakdown storage_breakdown(const db::Pool& pool) {
    return compute_storage_breakdown(pool);
}

StorageBreakdown storage_run_maintenance(const db::Pool& pool, UploadStore* store, Clock& clock) {
    maintenance_pass(pool, store, clock);
    return compute_storage_breakdown(pool);
}

}  // namespace halvo::maintenance
