// The organisation's agent security policy: kept in a process-wide slot and in
// "policy-cache.json" (one member per organisation or user), announced with
// "org-policy://changed", and the fixed default when nothing is known.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/record.hpp"
#include "session/session.hpp"

namespace halvo::settings {

inline constexpr const char* kPolicyCacheFile = "policy-cache.json";
inline constexpr const char* kPolicyChangedEvent = "org-policy://changed";

enum class OrgPosture { members_choose, full_access, sandboxed };
HALVO_ENUM(OrgPosture, HALVO_V(OrgPosture::members_choose, "members_choose"),
           HALVO_V(OrgPosture::full_access, "full_access"),
           HALVO_V(OrgPosture::sandboxed, "sandboxed"))
enum class Escalation { members_can_approve, locked };
HALVO_ENUM(Escalation, HALVO_V(Escalation::members_can_approve, "members_can_approve"),
           HALVO_V(Escalation::locked, "locked"))

struct AgentDefaultField {
    std::optional<std::string> value;
    bool locked = false;
    bool operator==(const AgentDefaultField&) const = default;
};
HALVO_RECORD(AgentDefaultField, HALVO_F("value", value), HALVO_F("locked", locked).dflt())

struct WorkspaceAgentDefaults {
    AgentDefaultField engine;
    AgentDefaultField model;
    AgentDefaultField mode{"autoAccept", false};
    AgentDefaultField effort;
    bool operator==(const WorkspaceAgentDefaults&) const = default;
};
HALVO_RECORD(WorkspaceAgentDefaults, HALVO_F("engine", engine).dflt(),
             HALVO_F("model", model).dflt(), HALVO_F("mode", mode).dflt(),
             HALVO_F("effort", effort).dflt())

struct OrgPolicy {
    OrgPosture posture = OrgPosture::members_choose;
    Escalation escalation = Escalation::members_can_approve;
    bool require_sandbox = false;
    std::vector<std::string> allowed_domains;
    std::vector<std::string> allow_write_paths;
    std::vector<std::string> allowed_engines;
    WorkspaceAgentDefaults agent_defaults;
    bool operator==(const OrgPolicy&) const = default;
};
HALVO_RECORD(OrgPolicy, HALVO_F("posture", posture).dflt(),
             HALVO_F("escalation", escalation).dflt(),
             HALVO_F("require_sandbox", require_sandbox).dflt(),
             HALVO_F("allowed_domains", allowed_domains).dflt(),
             HALVO_F("allow_write_paths", allow_write_paths).dflt(),
             HALVO_F("allowed_engines", allowed_engines).dflt(),
             HALVO_F("agent_defaults", agent_defaults).dflt())

// The JSON form is the record's (rec::write, keys in declared order); reading ignores unknown keys,
// and a wrong type or an unknown enumeration text throws halvo::Error. From a parsed value:
OrgPolicy org_policy_from_json(const nlohmann::json& v);

// "org:" and the token's organisation claim, else "user:" and the user id.
std::string policy_cache_key(const session::Session& s);

// Stores a fetched policy (never fails): the slot always; the event and the file only on a change.
void store_policy_cache(const std::string& key, const OrgPolicy& policy);
// The policy that applies now (never fails, writes nothing).
OrgPolicy read_policy_cache();

// Empties the in-memory slot (tests).
void reset_policy_slot();

}  // namespace halvo::settings
