// Sync records: the per-Space status and its questions, two-version notices, conflict
// identities and trailers, the shared head and repository events, recovery and history results.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/record.hpp"

namespace halvo::records {

struct MassDeleteFolder {
    std::string path;
    std::uint32_t files = 0;
};
HALVO_RECORD(MassDeleteFolder, HALVO_F("path", path), HALVO_F("files", files))

struct MassDeleteAsk {
    std::uint32_t deleted = 0, total = 0;
    std::vector<MassDeleteFolder> folders;
    std::optional<Timestamp> deleted_at;
    Timestamp asked_at{};
    bool receiving = false;
};
HALVO_RECORD(MassDeleteAsk, HALVO_F("deleted", deleted), HALVO_F("total", total),
             HALVO_F("folders", folders), HALVO_F("deletedAt", deleted_at),
             HALVO_F("askedAt", asked_at), HALVO_F("receiving", receiving))

struct ScaleAsk {
    std::uint32_t files = 0, removed = 0, age_days = 0;
    std::vector<std::string> sample;
};
HALVO_RECORD(ScaleAsk, HALVO_F("files", files), HALVO_F("removed", removed),
             HALVO_F("ageDays", age_days), HALVO_F("sample", sample))

struct SyncStateEvent {
    Uuid project_id;
    std::string state;
    std::int64_t pending = 0, conflicts = 0;
    bool both_kept = false;
    std::int64_t local_only = 0, awaiting_download = 0, awaiting_upload = 0;
    std::optional<std::string> detail;
    std::optional<Timestamp> last_synced_at, remote_last_push_at;
    std::optional<MassDeleteAsk> mass_delete;
    std::optional<ScaleAsk> scale;
    std::int64_t folders_waiting = 0, files_waiting = 0;
};
HALVO_RECORD(SyncStateEvent, HALVO_F("project_id", project_id), HALVO_F("state", state),
             HALVO_F("pending", pending), HALVO_F("conflicts", conflicts),
             HALVO_F("both_kept", both_kept), HALVO_F("local_only", local_only),
             HALVO_F("awaiting_download", awaiting_download),
             HALVO_F("awaiting_upload", awaiting_upload), HALVO_F("detail", detail),
             HALVO_F("last_synced_at", last_synced_at),
             HALVO_F("remote_last_push_at", remote_last_push_at),
             HALVO_F("mass_delete", mass_delete), HALVO_F("scale", scale),
             HALVO_F("folders_waiting", folders_waiting), HALVO_F("files_waiting", files_waiting))

struct SyncStatus {
    bool enabled = false;
    std::int64_t pending = 0, conflicts = 0;
    bool both_kept = false;
    std::int64_t local_only = 0, awaiting_download = 0, awaiting_upload = 0;
    std::string state;
    std::optional<std::string> detail;
    std::optional<MassDeleteAsk> mass_delete;
    std::optional<ScaleAsk> scale;
    std::optional<Timestamp> last_synced_at, remote_last_push_at;
    std::int64_t folders_waiting = 0, files_waiting = 0;
};
HALVO_RECORD(SyncStatus, HALVO_F("enabled", enabled), HALVO_F("pending", pending),
             HALVO_F("conflicts", conflicts), HALVO_F("both_kept", both_kept),
             HALVO_F("local_only", local_only), HALVO_F("awaiting_download", awaiting_download),
             HALVO_F("awaiting_upload", awaiting_upload), HALVO_F("state", state),
             HALVO_F("detail", detail), HALVO_F("mass_delete", mass_delete),
             HALVO_F("scale", scale), HALVO_F("last_synced_at", last_synced_at),
             HALVO_F("remote_last_push_at", remote_last_push_at),
             HALVO_F("folders_waiting", folders_waiting), HALVO_F("files_waiting", files_waiting))

struct TwoVersionsDoc {
    std::string rel_path;
    std::optional<std::string> copy_rel_path;
    std::string mine_at;  // "path" or "copy"
};
HALVO_RECORD(TwoVersionsDoc, HALVO_F("relPath", rel_path), HALVO_F("copyRelPath", copy_rel_path),
             HALVO_F("mineAt", mine_at))

struct TwoVersionsNotice {
    Uuid project_id;
    std::string project_name;
    std::vector<TwoVersionsDoc> docs;
};
HALVO_RECORD(TwoVersionsNotice, HALVO_F("projectId", project_id),
             HALVO_F("projectName", project_name), HALVO_F("docs", docs))

struct ConflictIdentity {
    std::string rel_path;
    std::optional<std::string> mine_author;
    std::optional<std::int64_t> mine_at;
    std::optional<std::string> theirs_author;
    std::optional<std::int64_t> theirs_at;
    bool both_kept = false;
};
HALVO_RECORD(ConflictIdentity, HALVO_F("relPath", rel_path), HALVO_F("mineAuthor", mine_author),
             HALVO_F("mineAt", mine_at), HALVO_F("theirsAuthor", theirs_author),
             HALVO_F("theirsAt", theirs_at), HALVO_F("bothKept", both_kept))

struct ConflictTrailer {
    std::string path;
    std::optional<std::string> copy;
    std::string client;
    std::optional<std::string> kept_by, copy_by;
};
HALVO_RECORD(ConflictTrailer, HALVO_F("path", path), HALVO_F("copy", copy),
             HALVO_F("client", client), HALVO_F("kept_by", kept_by), HALVO_F("copy_by", copy_by))

struct ManagedSpace {
    Uuid project_id;
    std::string name;
};
HALVO_RECORD(ManagedSpace, HALVO_F("projectId", project_id), HALVO_F("name", name))

struct HeadHold {
    std::string reason;
    std::optional<nlohmann::json> detail;
};
HALVO_RECORD(HeadHold, HALVO_F("reason", reason), HALVO_F("detail", detail).dflt())

struct HeadRefStatus {
    std::optional<HeadHold> hold;
};
HALVO_RECORD(HeadRefStatus, HALVO_F("hold", hold))

struct HeadStatus {
    std::optional<HeadRefStatus> ref;
};
HALVO_RECORD(HeadStatus, HALVO_F("ref", ref))

struct RepoEvent {
    Uuid project_id;
    std::optional<std::string> kind;
};
HALVO_RECORD(RepoEvent, HALVO_F("projectId", project_id), HALVO_F("kind", kind))

struct RebuildOutcome {
    std::uint64_t files_indexed = 0, conflicts_cleared = 0;
    std::vector<std::string> restored;
};
HALVO_RECORD(RebuildOutcome, HALVO_F("filesIndexed", files_indexed),
             HALVO_F("conflictsCleared", conflicts_cleared), HALVO_F("restored", restored))

struct FolderRestoreOutcome {
    std::uint32_t restored = 0, reverted = 0, removed = 0;
    std::vector<std::string> untouched, not_kept;
    std::uint32_t agent_data = 0;
};
HALVO_RECORD(FolderRestoreOutcome, HALVO_F("restored", restored), HALVO_F("reverted", reverted),
             HALVO_F("removed", removed), HALVO_F("untouched", untouched),
             HALVO_F("notKept", not_kept), HALVO_F("agentData", agent_data))

struct RestoreSampleEntry {
    std::string rel_path;
    std::optional<std::string> title;
};
HALVO_RECORD(RestoreSampleEntry, HALVO_F("relPath", rel_path), HALVO_F("title", title))

// One category of the folder restore preview: its count and its first 50 entries.
struct RestoreSample {
    std::uint32_t count = 0;
    std::vector<RestoreSampleEntry> sample;
};
HALVO_RECORD(RestoreSample, HALVO_F("count", count), HALVO_F("sample", sample))

struct CommitEntry {
    std::string sha, short_sha, author, email, message;
    std::int64_t timestamp = 0;
};
HALVO_RECORD(CommitEntry, HALVO_F("sha", sha), HALVO_F("short_sha", short_sha),
             HALVO_F("author", author), HALVO_F("email", email), HALVO_F("message", message),
             HALVO_F("timestamp", timestamp))

}  // namespace halvo::records
