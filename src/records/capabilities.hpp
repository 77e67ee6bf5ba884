// Capability and skill records: suggestions and their acceptance, pending team trust with the
// grant fingerprint, the cloud's shared capability rows, skill listings, slash commands and
// dropped skill files, and the rule that names a skill from its SKILL.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.hpp"
#include "records/templates.hpp"

namespace halvo::records {

struct CapabilitySuggestion {
    Uuid id;  // the pending attachment row
    std::string kind, ref, label;
    std::optional<std::string> rationale;
};
HALVO_RECORD(CapabilitySuggestion, HALVO_F("id", id), HALVO_F("kind", kind), HALVO_F("ref", ref),
             HALVO_F("label", label), HALVO_F("rationale", rationale))

struct AcceptOutcome {
    std::optional<std::string> needs_credential;  // the app slug that still needs a credential
    std::optional<InstallOutcome> installed_plugin;
};
HALVO_RECORD(AcceptOutcome, HALVO_F("needsCredential", needs_credential),
             HALVO_F("installedPlugin", installed_plugin))

struct TeamGrant {
    std::string kind, label;
};
HALVO_RECORD(TeamGrant, HALVO_F("kind", kind), HALVO_F("label", label))

struct PendingTeamTrust {
    Uuid team_id;
    std::string team_name;
    std::vector<TeamGrant> grants;
};
HALVO_RECORD(PendingTeamTrust, HALVO_F("teamId", team_id), HALVO_F("teamName", team_name),
             HALVO_F("grants", grants))

// The fingerprint of a grant set, whatever its order: SHA-256 over the texts "kind:label" sorted
// by their bytes, each followed by a zero byte; 64 lower-case hexadecimal digits.
std::string compute_grants_hash(const std::vector<TeamGrant>& grants);

// One capability shared with the workspace or a team, as the cloud lists it.
struct SpaceCapabilityRow {
    std::string scope_kind;
    std::optional<std::string> team_id;
    std::string capability_kind, capability_ref;
    std::optional<std::string> created_by_workos_user_id, created_by_name;
    std::string audience = "everyone";  // or "projects"
};
HALVO_RECORD(SpaceCapabilityRow, HALVO_F("scope_kind", scope_kind), HALVO_F("team_id", team_id),
             HALVO_F("capability_kind", capability_kind), HALVO_F("capability_ref", capability_ref),
             HALVO_F("created_by_workos_user_id", created_by_workos_user_id),
             HALVO_F("created_by_name", created_by_name), HALVO_F("audience", audience).dflt())

struct SkillEntry {
    std::string dir, name, description;
    bool invalid = false;
    std::optional<std::string> audience;  // workspace library skills only
    std::vector<Uuid> linked_projects;
};
HALVO_RECORD(SkillEntry, HALVO_F("dir", dir), HALVO_F("name", name),
             HALVO_F("description", description), HALVO_F("invalid", invalid),
             HALVO_F("audience", audience).skip_absent(),
             HALVO_F("linked_projects", linked_projects).dflt().skip_empty())

struct SkillCommand {
    std::string dir, name, description;
    std::string command;  // begins with "/"
    bool builtin = false;
};
HALVO_RECORD(SkillCommand, HALVO_F("dir", dir), HALVO_F("name", name),
             HALVO_F("description", description), HALVO_F("command", command),
             HALVO_F("builtin", builtin))

// One file of a skill folder dropped onto the window.
struct DroppedSkillFile {
    std::string rel;
    std::vector<std::uint8_t> bytes;
};
HALVO_RECORD(DroppedSkillFile, HALVO_F("rel", rel), HALVO_F("bytes", bytes))

}  // namespace halvo::records
