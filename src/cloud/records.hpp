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
#include "records/meetings.hpp"
#include "records/publication.hpp"
#include "records/templates.hpp"

namespace halvo::cloud {

// The transcription answer and a template file are shared wire records (also used by meetings and
// templates): declared once in the records module.
using records::CloudSegment;
using records::CloudTranscription;
using records::TemplateFile;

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

using records::AccessEntry;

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
