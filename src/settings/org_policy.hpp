// The organisation's agent security policy: kept in a process-wide slot and in
// "policy-cache.json" (one member per organisation or user), announced with
// "org-policy://changed", and the fixed default when nothing is known.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "session/session.hpp"

namespace halvo::settings {

inline constexpr const char* kPolicyCacheFile = "policy-cache.json";
inline constexpr const char* kPolicyChangedEvent = "org-policy://changed";

enum class OrgPosture { members_choose, full_access, sandboxed };
enum class Escalation { members_can_approve, locked };

struct AgentDefaultField {
    std::optional<std::string> value;
    bool locked = false;
    bool operator==(const AgentDefaultField&) const = default;
};

struct WorkspaceAgentDefaults {
    AgentDefaultField engine;
    AgentDefaultField model;
    AgentDefaultField mode{"autoAccept", false};
    AgentDefaultField effort;
    bool operator==(const WorkspaceAgentDefaults&) const = default;
};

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

// The JSON form (keys in declared order) and its reader (unknown keys ignored; a wrong type or an
// unknown enumeration text throws halvo::Error).
nlohmann::ordered_json org_policy_to_json(const OrgPolicy& p);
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
