// The organisation's cloud drive: its usage from the account record, the breakdown per Space with
// the largest blobs, the blobs of deleted files, and freeing chosen blobs; the wire records of
// those exchanges, and the answers joined with this computer's Space names and file paths.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cloud/session.hpp"
#include "core/ids.hpp"
#include "core/record.hpp"
#include "records/drive.hpp"

namespace halvo::db {
class Pool;
}

namespace halvo::account {

// The wire records of the drive exchanges are the shared ones: what the cloud answers (read only),
// the free request's answer (the command's answer too), and the breakdown the command answers.
using records::CloudDeleted;
using records::CloudDeletedBlob;
using records::CloudDriveBlob;
using records::CloudDriveBreakdown;
using records::CloudDriveSpace;
using records::CloudElsewhere;
using records::DeletedBlobView;
using records::DriveBlobUsage;
using records::DriveBreakdown;
using records::DriveFreeResult;
using records::DriveSpaceUsage;

// One blob the user asks to free (from the front end, passed on to the cloud).
struct DriveFreeItem {
    Uuid project_id;
    std::string sha256;
};
HALVO_RECORD(DriveFreeItem, HALVO_F("project_id", project_id), HALVO_F("sha256", sha256))

struct DriveFreeRequest {
    std::vector<DriveFreeItem> items;
};
HALVO_RECORD(DriveFreeRequest, HALVO_F("items", items))

// The deleted-blobs answer (written only; every key always written).
struct DriveDeleted {
    std::vector<DeletedBlobView> items;
    std::uint64_t elsewhere_files = 0;
    std::uint64_t elsewhere_bytes = 0;
    bool can_free = false;
};
HALVO_RECORD(DriveDeleted, HALVO_F("items", items), HALVO_F("elsewhere_files", elsewhere_files),
             HALVO_F("elsewhere_bytes", elsewhere_bytes), HALVO_F("can_free", can_free))

// `drive_usage`: (used, limit) bytes from the account record's quota ("/drive/used_bytes" and
// "/drive/limit_bytes", non-negative integers, the limit not 0); nothing otherwise. Never fails.
std::optional<std::pair<std::uint64_t, std::uint64_t>> drive_usage(cloud::SessionAccess& access);

// `drive_breakdown`: the cloud's breakdown with local Space names and, for each large blob, the
// least path of its own Space that holds it. Throws the cloud's or the database's error.
DriveBreakdown drive_breakdown(cloud::SessionAccess& access, const db::Pool& pool);

// `drive_deleted`: the cloud's deleted blobs with local Space names. Throws like the breakdown.
DriveDeleted drive_deleted(cloud::SessionAccess& access, const db::Pool& pool);

// Queues a sync of one Space with a trigger word; never waits.
using RequestSync = std::function<void(const Uuid& project_id, std::string_view trigger)>;

// `drive_free`: asks the cloud to free the items (sent as given, an empty list too). When anything
// was freed: forgets the cached account record and queues a "drive-freed" sync for every Space of
// a fresh breakdown that is managed and not retired here; failures after the cloud's answer are
// dropped. Throws only the free request's error.
DriveFreeResult drive_free(cloud::SessionAccess& access, const db::Pool& pool,
                           const std::vector<DriveFreeItem>& items,
                           const RequestSync& request_sync);

}  // namespace halvo::account
