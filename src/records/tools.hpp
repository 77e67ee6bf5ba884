// Project tool records: the cloud's tools and shares, share requests and key copies, the shared
// endpoints of a tool-router session, the local mirror row, and the toolbelt views.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/record.hpp"
#include "records/capabilities.hpp"
#include "records/directory.hpp"

namespace halvo::records {

struct CloudShareOwner {
    std::string workos_user_id;
    OptText name;
};
HALVO_RECORD(CloudShareOwner, HALVO_F("workosUserId", workos_user_id), HALVO_F("name", name))

struct CloudShare {
    Uuid id;
    CloudShareOwner shared_by;
    OptText connection_id, label;
    std::vector<std::string> disabled_tools;
    bool read_only = false;
    std::int32_t version = 0;
    std::string status;
    bool has_key = false;
};
HALVO_RECORD(CloudShare, HALVO_F("id", id), HALVO_F("sharedBy", shared_by),
             HALVO_F("connectionId", connection_id).dflt(), HALVO_F("label", label).dflt(),
             HALVO_F("disabledTools", disabled_tools).dflt(), HALVO_F("readOnly", read_only).dflt(),
             HALVO_F("version", version).dflt(), HALVO_F("status", status).dflt(),
             HALVO_F("hasKey", has_key).dflt())

struct CloudTool {
    std::string project_uid, kind, ref, name;
    OptText icon;
    std::optional<CloudShare> share;
};
HALVO_RECORD(CloudTool, HALVO_F("projectUid", project_uid).dflt(), HALVO_F("kind", kind),
             HALVO_F("ref", ref), HALVO_F("name", name), HALVO_F("icon", icon).dflt(),
             HALVO_F("share", share).dflt())

struct SharedHeader {
    std::string name, value;
};
HALVO_RECORD(SharedHeader, HALVO_F("name", name), HALVO_F("value", value))

struct SharedKeyCopy {
    std::vector<SharedHeader> headers;
    std::int32_t version = 1;
};
HALVO_RECORD(SharedKeyCopy, HALVO_F("headers", headers), HALVO_F("version", version).dflt())

struct SharedKeyReq {
    std::vector<SharedHeader> headers;
};
HALVO_RECORD(SharedKeyReq, HALVO_F("headers", headers))

struct ShareToolReq {
    std::string kind, ref;
    OptText name, icon, connection_id;
    std::vector<std::string> disabled_tools;
    bool read_only = false;
    std::optional<SharedKeyReq> key;
};
HALVO_RECORD(ShareToolReq, HALVO_F("kind", kind), HALVO_F("ref", ref),
             HALVO_F("name", name).skip_absent(), HALVO_F("icon", icon).skip_absent(),
             HALVO_F("connectionId", connection_id).skip_absent(),
             HALVO_F("disabledTools", disabled_tools), HALVO_F("readOnly", read_only),
             HALVO_F("key", key).skip_absent())

struct SharedOwnerWire {
    std::string workos_user_id;
    OptText name;
};
HALVO_RECORD(SharedOwnerWire, HALVO_F("workosUserId", workos_user_id), HALVO_F("name", name))

struct SharedSessionWire {
    std::string url;
    std::map<std::string, std::string> headers;
    SharedOwnerWire owner;
    std::vector<std::string> toolkits;
};
HALVO_RECORD(SharedSessionWire, HALVO_F("url", url).dflt(), HALVO_F("headers", headers).dflt(),
             HALVO_F("owner", owner), HALVO_F("toolkits", toolkits).dflt())

struct ProjectToolRow {
    Uuid home_project_id;
    std::string kind, ref, name;
    OptText icon;
    std::optional<Uuid> share_id;
    OptText share_by, share_by_name, share_connection_id, share_label;
    std::vector<std::string> share_disabled_tools;
    bool share_read_only = false;
    std::optional<std::int32_t> share_version;
    OptText share_status;
    bool share_has_key = false;
};
HALVO_RECORD(ProjectToolRow, HALVO_F("home_project_id", home_project_id), HALVO_F("kind", kind),
             HALVO_F("ref", ref), HALVO_F("name", name), HALVO_F("icon", icon),
             HALVO_F("share_id", share_id), HALVO_F("share_by", share_by),
             HALVO_F("share_by_name", share_by_name),
             HALVO_F("share_connection_id", share_connection_id),
             HALVO_F("share_label", share_label),
             HALVO_F("share_disabled_tools", share_disabled_tools),
             HALVO_F("share_read_only", share_read_only), HALVO_F("share_version", share_version),
             HALVO_F("share_status", share_status), HALVO_F("share_has_key", share_has_key))

enum class ToolStatus { ready, needs_connecting, broken, paused };
HALVO_ENUM(ToolStatus, HALVO_V(ToolStatus::ready, "ready"),
           HALVO_V(ToolStatus::needs_connecting, "needsConnecting"),
           HALVO_V(ToolStatus::broken, "broken"), HALVO_V(ToolStatus::paused, "paused"))

struct ToolShareView {
    Uuid id;
    std::string owner_id, owner_name;
    OptText label;
    std::vector<std::string> disabled_tools;
    bool read_only = false;
    std::string status;
    bool has_key = false, mine = false, using_own = false;
};
HALVO_RECORD(ToolShareView, HALVO_F("id", id), HALVO_F("ownerId", owner_id),
             HALVO_F("ownerName", owner_name), HALVO_F("label", label),
             HALVO_F("disabledTools", disabled_tools), HALVO_F("readOnly", read_only),
             HALVO_F("status", status), HALVO_F("hasKey", has_key), HALVO_F("mine", mine),
             HALVO_F("usingOwn", using_own))

struct ToolbeltItem {
    std::string key, kind, name;
    OptText icon;
    ToolStatus status = ToolStatus::ready;
    std::string chip_ref;
    bool local_only = false;
    std::optional<Uuid> mcp_server_id;
    OptText app_slug, connection_id, url, template_ref;
    std::optional<ToolShareView> share;
    OptText shared_by;
};
HALVO_RECORD(ToolbeltItem, HALVO_F("key", key), HALVO_F("kind", kind), HALVO_F("name", name),
             HALVO_F("icon", icon), HALVO_F("status", status), HALVO_F("chipRef", chip_ref),
             HALVO_F("localOnly", local_only), HALVO_F("mcpServerId", mcp_server_id),
             HALVO_F("appSlug", app_slug), HALVO_F("connectionId", connection_id),
             HALVO_F("url", url), HALVO_F("templateRef", template_ref), HALVO_F("share", share),
             HALVO_F("sharedBy", shared_by))

struct AgentToolbelt {
    std::vector<ToolbeltItem> tools;
    std::vector<SkillCommand> skills;
};
HALVO_RECORD(AgentToolbelt, HALVO_F("tools", tools), HALVO_F("skills", skills))

struct OrgToolbelt {
    std::vector<ToolbeltItem> tools;
    std::optional<std::uint32_t> skill_count;
};
HALVO_RECORD(OrgToolbelt, HALVO_F("tools", tools), HALVO_F("skillCount", skill_count))

namespace tool_user {
struct Orb {};
HALVO_VARIANT_RECORD(Orb, "ToolUser::Orb")
struct Project {
    Uuid home_project_id;
    std::string name;
};
HALVO_VARIANT_RECORD(Project, "ToolUser::Project", HALVO_F("homeProjectId", home_project_id),
                     HALVO_F("name", name))
}  // namespace tool_user

struct ToolUser {
    std::variant<tool_user::Orb, tool_user::Project> value;
};
HALVO_TAGGED(ToolUser, "kind", "orb", "project")

// A `ToolbeltItem` with `usedBy` written last.
struct OrgToolItem {
    std::string key, kind, name;
    OptText icon;
    ToolStatus status = ToolStatus::ready;
    std::string chip_ref;
    bool local_only = false;
    std::optional<Uuid> mcp_server_id;
    OptText app_slug, connection_id, url, template_ref;
    std::optional<ToolShareView> share;
    OptText shared_by;
    std::vector<ToolUser> used_by;
};
HALVO_RECORD(OrgToolItem, HALVO_F("key", key), HALVO_F("kind", kind), HALVO_F("name", name),
             HALVO_F("icon", icon), HALVO_F("status", status), HALVO_F("chipRef", chip_ref),
             HALVO_F("localOnly", local_only), HALVO_F("mcpServerId", mcp_server_id),
             HALVO_F("appSlug", app_slug), HALVO_F("connectionId", connection_id),
             HALVO_F("url", url), HALVO_F("templateRef", template_ref), HALVO_F("share", share),
             HALVO_F("sharedBy", shared_by), HALVO_F("usedBy", used_by))

struct DirectoryAgentTools {
    std::string project_uid;
    std::vector<DirectoryTool> tools;
};
HALVO_RECORD(DirectoryAgentTools, HALVO_F("projectUid", project_uid), HALVO_F("tools", tools))

}  // namespace halvo::records
