// The repair sweep, one digest and one file at a time; each statement on its own, without a
// transaction, so rows already re-queued stay re-queued when a later step fails.
#include "blobs/repair.hpp"

#include "blobs/park_cache.hpp"
#include "blobs/upload.hpp"
#include "cloud/call.hpp"
#include "core/log.hpp"
#include "core/record.hpp"

namespace halvo::blobs {
namespace fs = std::filesystem;

struct RepairsListResp {
    std::vector<std::string> sha256;
};
HALVO_RECORD(RepairsListResp, HALVO_F("sha256", sha256))

namespace {
bool lower_hex64(const std::string& s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}
}  // namespace

void repair_blob_uploads(cloud::SessionAccess& access, const db::Pool& pool,
                         const fs::path& space_folder, const SyncProgress& progress,
                         const Uuid& space) {
    auto log = log::get("halvo_lib::blobs");
    auto any = pool.query_one(
        "select exists(select 1 from files where project_id = $1 and blob_sha256 is not null) as "
        "any",
        {space});
    if (!any.boolean("any")) return;

    std::vector<std::string> owed;
    try {
        owed = cloud::cloud_json_request<RepairsListResp>(
                   access, "GET", "/blobs/" + space.hyphenated() + "/repairs")
                   .sha256;
    } catch (const std::exception& e) {
        log->debug("blob repair: pending list for {} unavailable: {}", space.hyphenated(),
                   display_chain(e));
        return;
    }

    for (const auto& digest : owed) {
        if (!lower_hex64(digest)) continue;
        bool requeued = false;
        auto rows = pool.query(
            "select rel_path from files where project_id = $1 and blob_sha256 = $2 and not "
            "local_only and blob_uploaded",
            {space, digest});
        for (const auto& row : rows) {
            auto rel = row.text("rel_path");
            auto file = space_folder / rel;
            std::error_code ec;
            if (!fs::is_regular_file(file, ec)) continue;
            if (watcher::read_blob_pointer_file(file)) continue;
            std::string got;
            try {
                got = hash_file_at(file).first;
            } catch (const std::exception&) {
                continue;
            }
            if (got != digest) continue;
            pool.execute(
                "update files set blob_uploaded = false where project_id = $1 and rel_path = $2 "
                "and blob_sha256 = $3",
                {space, rel, digest});
            log->warn("blob repair: {} re-queued for upload (cloud reported {} owed)", rel, digest);
            requeued = true;
        }
        if (requeued) continue;
        auto entry = blob_cache_entry(space_folder, digest);
        std::error_code ec;
        if (!fs::is_regular_file(entry, ec)) continue;
        try {
            if (upload_blob(access, space, entry, digest, progress))
                log->warn("blob repair: {} re-uploaded from the park cache", digest);
        } catch (const std::exception& e) {
            log->warn("blob repair: park-cache upload of {} failed: {}", digest, display_chain(e));
        }
    }
}

}  // namespace halvo::blobs
