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

#include "core/ids.hpp"
#include "core/record.hpp"

namespace halvo::db {
class Pool;
}

namespace halvo::account {

// What the cloud answers (read only).
struct CloudDriveSpace {
    Uuid project_id;
    std::uint64_t repo_bytes = 0;
    std::uint64_t blob_bytes = 0;
    std::uint64_t agent_data_bytes = 0;
};
HALVO_RECORD(CloudDriveSpace, HALVO_F("project_id", project_id), HALVO_F("repo_bytes", repo_bytes),
             HALVO_F("blob_bytes", blob_bytes),
             HALVO_F("agent_data_bytes", agent_data_bytes).dflt())

struct CloudDriveBlob {
    Uuid project_id;
    std::string sha256;
    std::uint64_t bytes = 0;
};
HALVO_RECORD(CloudDriveBlob, HALVO_F("project_id", project_id), HALVO_F("sha256", sha256),
             HALVO_F("bytes", bytes))

struct CloudDriveBreakdown {
    std::vector<CloudDriveSpace> spaces;
    std::vector<CloudDriveBlob> largest;
};
HALVO_RECORD(CloudDriveBreakdown, HALVO_F("spaces", spaces), HALVO_F("largest", largest))

struct CloudDeletedBlob {
    Uuid project_id;
    std::string sha256;
    std::uint64_t bytes = 0;
    std::optional<std::string> path;
};
HALVO_RECORD(CloudDeletedBlob, HALVO_F("project_id", project_id), HALVO_F("sha256", sha256),
             HALVO_F("bytes", bytes), HALVO_F("path", path))

struct CloudElsewhere {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
};
HALVO_RECORD(CloudElsewhere, HALVO_F("files", files), HALVO_F("bytes", bytes))

struct CloudDeleted {
    std::vector<CloudDeletedBlob> items;
    CloudElsewhere elsewhere;
    bool can_free = false;
};
HALVO_RECORD(CloudDeleted, HALVO_F("items", items), HALVO_F("elsewhere", elsewhere),
             HALVO_F("can_free", can_free))

// The cloud's answer to a free request, and the command's answer too.
struct DriveFreeResult {
    std::uint64_t freed = 0;
    std::uint64_t freed_bytes = 0;
    std::uint64_t skipped = 0;
    bool operator==(const DriveFreeResult&) const = default;
};
HALVO_RECORD(DriveFreeResult, HALVO_F("freed", freed), HALVO_F("freed_bytes", freed_bytes),
             HALVO_F("skipped", skipped))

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

// The commands' answers (written only; every key always written).
struct DriveSpace {
    Uuid project_id;
    std::optional<std::string> name;
    std::uint64_t repo_bytes = 0, blob_bytes = 0, agent_data_bytes = 0;
};
HALVO_RECORD(DriveSpace, HALVO_F("project_id", project_id), HALVO_F("name", name),
             HALVO_F("repo_bytes", repo_bytes), HALVO_F("blob_bytes", blob_bytes),
             HALVO_F("agent_data_bytes", agent_data_bytes))

struct DriveBlob {
    Uuid project_id;
    std::optional<std::string> space_name;
    std::string sha256;
    std::optional<std::string> rel_path;
    std::uint64_t bytes = 0;
};
HALVO_RECORD(DriveBlob, HALVO_F("project_id", project_id), HALVO_F("space_name", space_name),
             HALVO_F("sha256", sha256), HALVO_F("rel_path", rel_path), HALVO_F("bytes", bytes))

struct DriveBreakdown {
    std::vector<DriveSpace> spaces;
    std::vector<DriveBlob> largest;
};
HALVO_RECORD(DriveBreakdown, HALVO_F("spaces", spaces), HALVO_F("largest", largest))

struct DriveDeletedBlob {
    Uuid project_id;
    std::optional<std::string> space_name;
    std::string sha256;
    std::optional<std::string> path;
    std::uint64_t bytes = 0;
};
HALVO_RECORD(DriveDeletedBlob, HALVO_F("project_id", project_id), HALVO_F("space_name", space_name),
             HALVO_F("sha256", sha256), HALVO_F("path", path), HALVO_F("bytes", bytes))

struct DriveDeleted {
    std::vector<DriveDeletedBlob> items;
    std::uint64_t elsewhere_files = 0;
    std::uint64_t elsewhere_bytes = 0;
    bool can_free = false;
};
HALVO_RECORD(DriveDeleted, HALVO_F("items", items), HALVO_F("elsewhere_files", elsewhere_files),
             HALVO_F("elsewhere_bytes", elsewhere_bytes), HALVO_F("can_free", can_free))

// `drive_usage`: (used, limit) bytes from the account record's quota ("/drive/used_bytes" and
// "/drive/limit_bytes", non-negative integers, the limit not 0); nothing otherwise. Never fails.
std::optional<std::pair<std::uint64_t, std::uint64_t>> drive_usage();

// `drive_breakdown`: the cloud's breakdown with local Space names and, for each large blob, the
// least path of its own Space that holds it. Throws the cloud's or the database's error.
DriveBreakdown drive_breakdown(const db::Pool& pool);

// `drive_deleted`: the cloud's deleted blobs with local Space names. Throws like the breakdown.
DriveDeleted drive_deleted(const db::Pool& pool);

// Queues a sync of one Space with a trigger word; never waits.
using RequestSync = std::function<void(const Uuid& project_id, std::string_view trigger)>;

// `drive_free`: asks the cloud to free the items (sent as given, an empty list too). When anything
// was freed: forgets the cached account record and queues a "drive-freed" sync for every Space of
// a fresh breakdown that is managed and not retired here; failures after the cloud's answer are
// dropped. Throws only the free request's error.
DriveFreeResult drive_free(const db::Pool& pool, const std::vector<DriveFreeItem>& items,
                           const RequestSync& request_sync);

}  // namespace halvo::account
