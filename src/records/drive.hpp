// Drive records: drive usage by Space and its largest files, deleted large files, the drive
// figures, blob store exchanges (presign, repair, not-kept) and the agent data store's records.
// (`DriveFreeItem` and the free request belong to the cloud module, `StorageCategory` to
// maintenance.)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/record.hpp"

namespace halvo::records {

struct CloudDriveSpace {
    Uuid project_id;
    std::uint64_t repo_bytes = 0, blob_bytes = 0, agent_data_bytes = 0;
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

struct DriveSpaceUsage {
    Uuid project_id;
    std::optional<std::string> name;
    std::uint64_t repo_bytes = 0, blob_bytes = 0, agent_data_bytes = 0;
};
HALVO_RECORD(DriveSpaceUsage, HALVO_F("project_id", project_id), HALVO_F("name", name),
             HALVO_F("repo_bytes", repo_bytes), HALVO_F("blob_bytes", blob_bytes),
             HALVO_F("agent_data_bytes", agent_data_bytes))

struct DriveBlobUsage {
    Uuid project_id;
    std::optional<std::string> space_name;
    std::string sha256;
    std::optional<std::string> rel_path;
    std::uint64_t bytes = 0;
};
HALVO_RECORD(DriveBlobUsage, HALVO_F("project_id", project_id), HALVO_F("space_name", space_name),
             HALVO_F("sha256", sha256), HALVO_F("rel_path", rel_path), HALVO_F("bytes", bytes))

struct DriveBreakdown {
    std::vector<DriveSpaceUsage> spaces;
    std::vector<DriveBlobUsage> largest;
};
HALVO_RECORD(DriveBreakdown, HALVO_F("spaces", spaces), HALVO_F("largest", largest))

struct CloudDeletedBlob {
    Uuid project_id;
    std::string sha256;
    std::uint64_t bytes = 0;
    std::optional<std::string> path;
};
HALVO_RECORD(CloudDeletedBlob, HALVO_F("project_id", project_id), HALVO_F("sha256", sha256),
             HALVO_F("bytes", bytes), HALVO_F("path", path))

struct CloudElsewhere {
    std::uint64_t files = 0, bytes = 0;
};
HALVO_RECORD(CloudElsewhere, HALVO_F("files", files), HALVO_F("bytes", bytes))

struct CloudDeleted {
    std::vector<CloudDeletedBlob> items;
    CloudElsewhere elsewhere;
    bool can_free = false;
};
HALVO_RECORD(CloudDeleted, HALVO_F("items", items), HALVO_F("elsewhere", elsewhere),
             HALVO_F("can_free", can_free))

struct DeletedBlobView {
    Uuid project_id;
    std::optional<std::string> space_name;
    std::string sha256;
    std::optional<std::string> path;
    std::uint64_t bytes = 0;
};
HALVO_RECORD(DeletedBlobView, HALVO_F("project_id", project_id), HALVO_F("space_name", space_name),
             HALVO_F("sha256", sha256), HALVO_F("path", path), HALVO_F("bytes", bytes))

struct DriveFreeResult {
    std::uint64_t freed = 0, freed_bytes = 0, skipped = 0;
    bool operator==(const DriveFreeResult&) const = default;
};
HALVO_RECORD(DriveFreeResult, HALVO_F("freed", freed), HALVO_F("freed_bytes", freed_bytes),
             HALVO_F("skipped", skipped))

struct DriveUsage {
    std::uint64_t used_bytes = 0, limit_bytes = 0;
};
HALVO_RECORD(DriveUsage, HALVO_F("usedBytes", used_bytes), HALVO_F("limitBytes", limit_bytes))

struct BlobUploadRequest {
    std::string sha256;
    std::uint64_t size = 0;
    bool checksum = false;
};
HALVO_RECORD(BlobUploadRequest, HALVO_F("sha256", sha256), HALVO_F("size", size),
             HALVO_F("checksum", checksum))

struct PresignUploadResp {
    std::optional<std::string> url;
    bool exists = false;
    bool checksum = false;
};
HALVO_RECORD(PresignUploadResp, HALVO_F("url", url), HALVO_F("exists", exists),
             HALVO_F("checksum", checksum).dflt())

struct BlobRef {
    std::string sha256;
};
HALVO_RECORD(BlobRef, HALVO_F("sha256", sha256))

struct PresignDownloadResp {
    std::string url;
};
HALVO_RECORD(PresignDownloadResp, HALVO_F("url", url))

struct RepairResp {
    std::string status;
};
HALVO_RECORD(RepairResp, HALVO_F("status", status))

struct NotKeptRequest {
    std::vector<std::string> sha256;
};
HALVO_RECORD(NotKeptRequest, HALVO_F("sha256", sha256))

struct NotKeptResp {
    std::vector<std::string> sha256;
};
HALVO_RECORD(NotKeptResp, HALVO_F("sha256", sha256))

struct RepairsListResp {
    std::vector<std::string> sha256;
};
HALVO_RECORD(RepairsListResp, HALVO_F("sha256", sha256))

struct AgentDataVersion {
    std::string path;
    std::optional<std::string> sha256;  // null for a deletion
    std::uint64_t size = 0;
    std::string written_at;
    std::string client_id;
    std::optional<std::string> content_b64;
};
HALVO_RECORD(AgentDataVersion, HALVO_F("path", path), HALVO_F("sha256", sha256),
             HALVO_F("size", size), HALVO_F("written_at", written_at),
             HALVO_F("client_id", client_id), HALVO_F("content_b64", content_b64).skip_absent())

struct StoreAnswer {
    std::optional<std::int64_t> seq;
    std::optional<bool> unchanged, superseded;
    std::optional<std::string> newest_written_at, url;
    std::optional<bool> exists, checksum;
};
HALVO_RECORD(StoreAnswer, HALVO_F("seq", seq), HALVO_F("unchanged", unchanged),
             HALVO_F("superseded", superseded), HALVO_F("newest_written_at", newest_written_at),
             HALVO_F("url", url), HALVO_F("exists", exists), HALVO_F("checksum", checksum))

struct DownloadResp {
    std::string url;
};
HALVO_RECORD(DownloadResp, HALVO_F("url", url))

struct ManifestRow {
    std::int64_t seq = 0;
    std::string path;
    std::optional<std::string> sha256;
    std::uint64_t bytes = 0;
    Timestamp written_at{};
    std::string client_id;
};
HALVO_RECORD(ManifestRow, HALVO_F("seq", seq), HALVO_F("path", path), HALVO_F("sha256", sha256),
             HALVO_F("bytes", bytes), HALVO_F("written_at", written_at),
             HALVO_F("client_id", client_id))

struct Manifest {
    std::vector<ManifestRow> rows;
    std::int64_t next = 0;
    bool full = false;
};
HALVO_RECORD(Manifest, HALVO_F("rows", rows), HALVO_F("next", next), HALVO_F("full", full))

}  // namespace halvo::records
