// Organisation and account records: organisations, members, invitations, teams, profile,
// deleted and trashed workspaces, Spaces, folder operations, notices, shell answers, local rows.
// (The sign-in session and its user, `Session` and `WorkosUser`, live in the session module.)
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/record.hpp"

namespace halvo::records {

using OptText = std::optional<std::string>;

// The one-key `OrgRef` of "/me/resolve-org".
namespace resolve {
struct OrgRef {
    std::string id;
};
HALVO_RECORD(OrgRef, HALVO_F("id", id))
}  // namespace resolve

// The two-key `OrgRef` of "/me/organizations".
struct OrgRef {
    std::string id, name;
};
HALVO_RECORD(OrgRef, HALVO_F("id", id), HALVO_F("name", name))

struct OrgChoice {
    std::string id, name;
    bool active = false;
};
HALVO_RECORD(OrgChoice, HALVO_F("id", id), HALVO_F("name", name), HALVO_F("active", active))

struct Org {
    std::string name;
};
HALVO_RECORD(Org, HALVO_F("name", name))

// The answer of a rename, of the user ("/me/name") or of the organisation.
struct Renamed {
    std::string name;
};
HALVO_RECORD(Renamed, HALVO_F("name", name))

struct Member {
    OptText workos_user_id, name, email;
    std::string role;
    std::string status = "active";
    OptText invitation_id, expires_at;
    bool is_owner = false;
};
HALVO_RECORD(Member, HALVO_F("workos_user_id", workos_user_id), HALVO_F("name", name),
             HALVO_F("email", email), HALVO_F("role", role), HALVO_F("status", status).dflt(),
             HALVO_F("invitation_id", invitation_id), HALVO_F("expires_at", expires_at),
             HALVO_F("is_owner", is_owner).dflt())

struct PendingInvitation {
    std::string id, organization_id, organization_name;
    OptText expires_at;
};
HALVO_RECORD(PendingInvitation, HALVO_F("id", id), HALVO_F("organizationId", organization_id),
             HALVO_F("organizationName", organization_name), HALVO_F("expiresAt", expires_at))

struct Resent {
    std::string email;
};
HALVO_RECORD(Resent, HALVO_F("email", email))

struct Conflict {
    OptText code, email, expires_at, invitation_id;
};
HALVO_RECORD(Conflict, HALVO_F("code", code), HALVO_F("email", email),
             HALVO_F("expires_at", expires_at), HALVO_F("invitation_id", invitation_id))

// The `{id}` answer of accepting an invitation and of creating the personal organisation.
struct Resp {
    std::string id;
};
HALVO_RECORD(Resp, HALVO_F("id", id))

struct Team {
    std::string id, name, slug;
    OptText my_role;
};
HALVO_RECORD(Team, HALVO_F("id", id), HALVO_F("name", name), HALVO_F("slug", slug),
             HALVO_F("my_role", my_role))

struct DeletionPreview {
    std::string name;
    std::uint32_t members = 0, projects = 0;
};
HALVO_RECORD(DeletionPreview, HALVO_F("name", name), HALVO_F("members", members),
             HALVO_F("projects", projects))

struct DeletedWorkspace {
    std::string id, name, deleted_at, restorable_until;
};
HALVO_RECORD(DeletedWorkspace, HALVO_F("id", id), HALVO_F("name", name),
             HALVO_F("deletedAt", deleted_at), HALVO_F("restorableUntil", restorable_until))

struct SpaceScopeContext {
    bool can_manage_workspace = false;
    bool can_share_workspace_skills = false;
    bool members_share_skills = false;
    bool is_org_admin = false;
    std::vector<std::string> my_workspace_skills;
};
HALVO_RECORD(SpaceScopeContext, HALVO_F("canManageWorkspace", can_manage_workspace),
             HALVO_F("canShareWorkspaceSkills", can_share_workspace_skills).dflt(),
             HALVO_F("membersShareSkills", members_share_skills).dflt(),
             HALVO_F("isOrgAdmin", is_org_admin).dflt(),
             HALVO_F("myWorkspaceSkills", my_workspace_skills).dflt())

struct Profile {
    OptText orb_color;
    std::optional<nlohmann::json> orb_config;
    OptText attribution_source, attribution_detail, onboarded_at;
    std::optional<bool> telemetry_opt_out;
    OptText title, timezone, locale;
    std::optional<nlohmann::json> notification_prefs, orb_agent_prefs, agent_session_defaults;
    std::vector<std::string> tips_used;
};
HALVO_RECORD(Profile, HALVO_F("orbColor", orb_color).dflt(),
             HALVO_F("orbConfig", orb_config).dflt(),
             HALVO_F("attributionSource", attribution_source).dflt(),
             HALVO_F("attributionDetail", attribution_detail).dflt(),
             HALVO_F("onboardedAt", onboarded_at).dflt(),
             HALVO_F("telemetryOptOut", telemetry_opt_out).dflt(), HALVO_F("title", title).dflt(),
             HALVO_F("timezone", timezone).dflt(), HALVO_F("locale", locale).dflt(),
             HALVO_F("notificationPrefs", notification_prefs).dflt(),
             HALVO_F("orbAgentPrefs", orb_agent_prefs).dflt(),
             HALVO_F("agentSessionDefaults", agent_session_defaults).dflt(),
             HALVO_F("tipsUsed", tips_used).dflt())

struct CardProfile {
    OptText title, timezone, orb_color;
    std::optional<nlohmann::json> orb_config;
};
HALVO_RECORD(CardProfile, HALVO_F("title", title), HALVO_F("timezone", timezone),
             HALVO_F("orbColor", orb_color), HALVO_F("orbConfig", orb_config))

struct Space {
    std::string project_id, kind, name;
    OptText team_id;
    std::optional<Timestamp> last_push_at;
    OptText writer_mode, access;
};
HALVO_RECORD(Space, HALVO_F("project_id", project_id), HALVO_F("kind", kind), HALVO_F("name", name),
             HALVO_F("team_id", team_id), HALVO_F("last_push_at", last_push_at),
             HALVO_F("writer_mode", writer_mode), HALVO_F("access", access))

struct TrashedSpace {
    std::string project_id, name, channel_id;
};
HALVO_RECORD(TrashedSpace, HALVO_F("project_id", project_id), HALVO_F("name", name),
             HALVO_F("channel_id", channel_id))

struct ArchivedSpace {
    std::string project_id, name, channel_id;
};
HALVO_RECORD(ArchivedSpace, HALVO_F("project_id", project_id), HALVO_F("name", name),
             HALVO_F("channel_id", channel_id))

struct TrashedProject {
    std::string channel_id, name, visibility, deleted_at;
    OptText deleted_by, deleted_by_name;
    std::string purge_after;
};
HALVO_RECORD(TrashedProject, HALVO_F("channelId", channel_id), HALVO_F("name", name),
             HALVO_F("visibility", visibility), HALVO_F("deletedAt", deleted_at),
             HALVO_F("deletedBy", deleted_by), HALVO_F("deletedByName", deleted_by_name),
             HALVO_F("purgeAfter", purge_after))

struct DeletedFolder {
    std::string space_project_id, rel_path, commit;
};
HALVO_RECORD(DeletedFolder, HALVO_F("spaceProjectId", space_project_id),
             HALVO_F("relPath", rel_path), HALVO_F("commit", commit))

struct FolderOp {
    std::string op;
    OptText project_uid, space_project_id;
    std::optional<DeletedFolder> deleted_folder;
};
HALVO_RECORD(FolderOp, HALVO_F("op", op), HALVO_F("projectUid", project_uid),
             HALVO_F("spaceProjectId", space_project_id), HALVO_F("deletedFolder", deleted_folder))

struct FolderOpReply {
    std::optional<FolderOp> op;
};
HALVO_RECORD(FolderOpReply, HALVO_F("op", op))

struct RestoreReply {
    std::optional<DeletedFolder> deleted_folder;
};
HALVO_RECORD(RestoreReply, HALVO_F("deletedFolder", deleted_folder))

struct UserRow {
    Uuid id;
    OptText workos_user_id;
    std::string name, email;
};
HALVO_RECORD(UserRow, HALVO_F("id", id), HALVO_F("workos_user_id", workos_user_id),
             HALVO_F("name", name), HALVO_F("email", email))

struct WorkspaceRow {
    Uuid id;
    std::optional<Uuid> organization_id;
    std::string name, root_path;
};
HALVO_RECORD(WorkspaceRow, HALVO_F("id", id), HALVO_F("organization_id", organization_id),
             HALVO_F("name", name), HALVO_F("root_path", root_path))

struct ProjectRow {
    Uuid id, workspace_id;
    std::string name, slug, mode;
    OptText root_path, space_kind, space_access;
};
HALVO_RECORD(ProjectRow, HALVO_F("id", id), HALVO_F("workspace_id", workspace_id),
             HALVO_F("name", name), HALVO_F("slug", slug), HALVO_F("mode", mode),
             HALVO_F("root_path", root_path), HALVO_F("space_kind", space_kind),
             HALVO_F("space_access", space_access))

struct ProjectRootRow {
    Uuid id, workspace_id;
    std::string root_path;
};
HALVO_RECORD(ProjectRootRow, HALVO_F("id", id), HALVO_F("workspace_id", workspace_id),
             HALVO_F("root_path", root_path))

struct HomeProjectRow {
    Uuid id, workspace_id;
    std::string name, project_uid;
    std::optional<Uuid> channel_id;
    std::optional<Timestamp> last_opened_at;
    std::string visibility;
    bool is_org_general = false;
    std::optional<Timestamp> access_lost_at, archived_at;
};
HALVO_RECORD(HomeProjectRow, HALVO_F("id", id), HALVO_F("workspace_id", workspace_id),
             HALVO_F("name", name), HALVO_F("project_uid", project_uid),
             HALVO_F("channel_id", channel_id), HALVO_F("last_opened_at", last_opened_at),
             HALVO_F("visibility", visibility), HALVO_F("is_org_general", is_org_general),
             HALVO_F("access_lost_at", access_lost_at), HALVO_F("archived_at", archived_at))

struct WireNotice {
    Uuid id;
    std::string severity, title, body;
    OptText action_label, action_url;
    Timestamp starts_at{}, ends_at{};
};
HALVO_RECORD(WireNotice, HALVO_F("id", id), HALVO_F("severity", severity), HALVO_F("title", title),
             HALVO_F("body", body), HALVO_F("action_label", action_label),
             HALVO_F("action_url", action_url), HALVO_F("starts_at", starts_at),
             HALVO_F("ends_at", ends_at))

struct CheckAnswer {
    std::vector<WireNotice> notices;
};
HALVO_RECORD(CheckAnswer, HALVO_F("notices", notices).dflt())

struct ReceiptAnswer {
    bool ok = false;
};
HALVO_RECORD(ReceiptAnswer, HALVO_F("ok", ok).dflt())

struct NoticeRow {
    Uuid id;
    std::string severity, title, body;
    OptText action_label, action_url;
    Timestamp starts_at{}, ends_at{};
    std::optional<Timestamp> shown_at;
};
HALVO_RECORD(NoticeRow, HALVO_F("id", id), HALVO_F("severity", severity), HALVO_F("title", title),
             HALVO_F("body", body), HALVO_F("action_label", action_label),
             HALVO_F("action_url", action_url), HALVO_F("starts_at", starts_at),
             HALVO_F("ends_at", ends_at), HALVO_F("shown_at", shown_at))

struct NoticeView {
    Uuid id;
    std::string severity, title, body;
    OptText action_label, action_url;
    Timestamp starts_at{}, ends_at{};
    std::optional<Timestamp> shown_at;
};
HALVO_RECORD(NoticeView, HALVO_F("id", id), HALVO_F("severity", severity), HALVO_F("title", title),
             HALVO_F("body", body), HALVO_F("actionLabel", action_label).column("action_label"),
             HALVO_F("actionUrl", action_url).column("action_url"),
             HALVO_F("startsAt", starts_at).column("starts_at"),
             HALVO_F("endsAt", ends_at).column("ends_at"),
             HALVO_F("shownAt", shown_at).column("shown_at"))

struct OnboardingStatus {
    OptText onboarded_at;
    bool needs_engine_setup = false, has_any_driver = false, joined_existing_org = false;
};
HALVO_RECORD(OnboardingStatus, HALVO_F("onboardedAt", onboarded_at),
             HALVO_F("needsEngineSetup", needs_engine_setup),
             HALVO_F("hasAnyDriver", has_any_driver),
             HALVO_F("joinedExistingOrg", joined_existing_org))

struct SecurityPosture {
    std::string posture;  // "full_access" or "sandboxed"
    bool managed = false;
    bool kernel_sandbox_supported = false;
    std::vector<std::string> org_allowed_engines;
};
HALVO_RECORD(SecurityPosture, HALVO_F("posture", posture), HALVO_F("managed", managed),
             HALVO_F("kernel_sandbox_supported", kernel_sandbox_supported),
             HALVO_F("org_allowed_engines", org_allowed_engines))

}  // namespace halvo::records
