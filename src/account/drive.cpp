// The drive commands' work: one cloud request each, one query per join (every id or content
// address bound as one array), the joins kept in maps.
#include "account/drive.hpp"

#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "account/account.hpp"
#include "cloud/call.hpp"
#include "core/best_effort.hpp"
#include "db/array_param.hpp"
#include "db/pool.hpp"

namespace halvo::account {
namespace {

std::optional<std::uint64_t> count_at(const nlohmann::json& quota, const char* pointer) {
    const nlohmann::json::json_pointer ptr(pointer);
    if (!quota.contains(ptr)) return std::nullopt;
    const auto& v = quota.at(ptr);
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return v.get<std::uint64_t>();
    return std::nullopt;
}

// Ids in first-seen order, without repeats.
void add_unique(std::vector<Uuid>& ids, std::set<Uuid>& seen, const Uuid& id) {
    if (seen.insert(id).second) ids.push_back(id);
}

std::map<Uuid, std::string> space_names(const db::Pool& pool, const std::vector<Uuid>& ids) {
    std::map<Uuid, std::string> names;
    for (const auto& row :
         pool.query("select id, name from projects where id = any($1)", {db::array_literal(ids)}))
        names.emplace(row.uuid("id"), row.text("name"));
    return names;
}

std::optional<std::string> name_of(const std::map<Uuid, std::string>& names, const Uuid& id) {
    auto it = names.find(id);
    if (it == names.end()) return std::nullopt;
    return it->second;
}

CloudDriveBreakdown fetch_breakdown(cloud::SessionAccess& access) {
    return cloud::cloud_json_request<CloudDriveBreakdown>(access, "GET", "/billing/drive");
}

}  // namespace

std::optional<std::pair<std::uint64_t, std::uint64_t>> drive_usage(cloud::SessionAccess& access) {
    auto quota = account_quota(access);
    if (!quota) return std::nullopt;
    auto used = count_at(*quota, "/drive/used_bytes");
    if (!used) return std::nullopt;
    auto limit = count_at(*quota, "/drive/limit_bytes");
    if (!limit || *limit == 0) return std::nullopt;
    return std::make_pair(*used, *limit);
}

DriveBreakdown drive_breakdown(cloud::SessionAccess& access, const db::Pool& pool) {
    auto cloud = fetch_breakdown(access);
    std::vector<Uuid> ids;
    std::set<Uuid> seen;
    for (const auto& s : cloud.spaces) add_unique(ids, seen, s.project_id);
    for (const auto& b : cloud.largest) add_unique(ids, seen, b.project_id);
    auto names = space_names(pool, ids);

    std::vector<std::string> digests;
    for (const auto& b : cloud.largest) digests.push_back(b.sha256);
    std::map<std::pair<Uuid, std::string>, std::string> paths;
    for (const auto& row :
         pool.query("select project_id, blob_sha256, min(rel_path) from files where blob_sha256 = "
                    "any($1) group by project_id, blob_sha256",
                    {db::array_literal(digests)}))
        paths.emplace(std::make_pair(row.uuid("project_id"), row.text("blob_sha256")),
                      row.text("min"));

    DriveBreakdown out;
    for (const auto& s : cloud.spaces)
        out.spaces.push_back({s.project_id, name_of(names, s.project_id), s.repo_bytes,
                              s.blob_bytes, s.agent_data_bytes});
    for (const auto& b : cloud.largest) {
        auto it = paths.find({b.project_id, b.sha256});
        out.largest.push_back({b.project_id, name_of(names, b.project_id), b.sha256,
                               it == paths.end() ? std::nullopt : std::optional(it->second),
                               b.bytes});
    }
    return out;
}

DriveDeleted drive_deleted(cloud::SessionAccess& access, const db::Pool& pool) {
    auto cloud = cloud::cloud_json_request<CloudDeleted>(access, "GET", "/billing/drive/deleted");
    std::vector<Uuid> ids;
    std::set<Uuid> seen;
    for (const auto& item : cloud.items) add_unique(ids, seen, item.project_id);
    auto names = space_names(pool, ids);
    DriveDeleted out;
    for (const auto& item : cloud.items)
        out.items.push_back(
            {item.project_id, name_of(names, item.project_id), item.sha256, item.path, item.bytes});
    out.elsewhere_files = cloud.elsewhere.files;
    out.elsewhere_bytes = cloud.elsewhere.bytes;
    out.can_free = cloud.can_free;
    return out;
}

DriveFreeResult drive_free(cloud::SessionAccess& access, const db::Pool& pool,
                           const std::vector<DriveFreeItem>& items,
                           const RequestSync& request_sync) {
    auto result = cloud::cloud_call<DriveFreeResult>(access, "POST", "/billing/drive/free",
                                                     DriveFreeRequest{items});
    if (result.freed == 0) return result;
    forget_cached_account();
    // What follows only brings the affected Spaces up to date; the cloud has answered, and that
    // answer is the command's whatever happens here.
    try {
        auto fresh = fetch_breakdown(access);
        std::vector<Uuid> ids;
        for (const auto& s : fresh.spaces) ids.push_back(s.project_id);
        for (const auto& row :
             pool.query("select id from projects where id = any($1) and mode = 'managed' and "
                        "access_lost_at is null",
                        {db::array_literal(ids)}))
            request_sync(row.uuid("id"), "drive-freed");
    } catch (const std::exception&) {
        log_best_effort_failure("halvo_lib::account", "requesting a sync of the freed Spaces");
    }
    return result;
}

}  // namespace halvo::account
