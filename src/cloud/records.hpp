// Small records of the cloud client: the transcription answer, a template file, the
// deleted-workspace notice, drive-free items, page access entries, and the key set of the
// organisation policy.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ids.hpp"
#include "core/record.hpp"

namespace halvo::cloud {

struct CloudSegment {
    std::uint64_t start_ms = 0;
    std::uint64_t end_ms = 0;
    std::string text;
    bool operator==(const CloudSegment&) const = default;
};
HALVO_RECORD(CloudSegment, HALVO_F("start_ms", start_ms), HALVO_F("end_ms", end_ms),
             HALVO_F("text", text))

struct CloudTranscription {
    std::string text;
    std::optional<std::string> language;
    std::vector<CloudSegment> segments;
};
HALVO_RECORD(CloudTranscription, HALVO_F("text", text), HALVO_F("language", language).dflt(),
             HALVO_F("segments", segments).dflt())

struct TemplateFile {
    std::string path;
    std::string text;
};
HALVO_RECORD(TemplateFile, HALVO_F("path", path), HALVO_F("text", text))

struct WorkspaceDeleted {
    std::string name;
    std::string deleted_at;
    std::optional<std::string> deleted_by_name;
    bool by_me = false;
    std::string via;
    std::optional<std::string> restorable_until;
    bool purged = false;
};
HALVO_RECORD(WorkspaceDeleted, HALVO_F("name", name), HALVO_F("deleted_at", deleted_at),
             HALVO_F("deleted_by_name", deleted_by_name).dflt(), HALVO_F("by_me", by_me).dflt(),
             HALVO_F("via", via).dflt(), HALVO_F("restorable_until", restorable_until).dflt(),
             HALVO_F("purged", purged).dflt())

struct DriveFreeItem {
    Uuid project_id;
    std::string sha256;
};
HALVO_RECORD(DriveFreeItem, HALVO_F("project_id", project_id), HALVO_F("sha256", sha256))

struct AccessEntry {
    std::string kind;
    std::string value;
};
HALVO_RECORD(AccessEntry, HALVO_F("kind", kind), HALVO_F("value", value))

// The keys the organisation policy knows, in declared order; any other key is ignored.
inline constexpr std::array<std::string_view, 7> kOrgPolicyKeys{
    "posture",           "escalation",      "require_sandbox", "allowed_domains",
    "allow_write_paths", "allowed_engines", "agent_defaults"};
constexpr bool is_org_policy_key(std::string_view key) {
    for (auto k : kOrgPolicyKeys)
        if (k == key) return true;
    return false;
}

}  // namespace halvo::cloud
