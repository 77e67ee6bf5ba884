// Workspace and Space (`projects`) rows of the local index, the lookups over them, the folder a
// Space lives in, and the local workspace of the signed-in organisation.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cloud/session.hpp"
#include "core/ids.hpp"
#include "core/record.hpp"
#include "db/pool.hpp"

namespace halvo::spaces {

// One `organizations` row: an organisation somebody signed in to on this computer.
struct Organization {
    Uuid id;
    std::string workos_org_id;
    std::string name;
};
HALVO_RECORD(Organization, HALVO_F("id", id), HALVO_F("workos_org_id", workos_org_id),
             HALVO_F("name", name))

// One `workspaces` row: a local root folder of an organisation.
struct Workspace {
    Uuid id;
    std::optional<Uuid> organization_id;
    std::string name;
    std::string root_path;
};
HALVO_RECORD(Workspace, HALVO_F("id", id), HALVO_F("organization_id", organization_id),
             HALVO_F("name", name), HALVO_F("root_path", root_path))

// One `projects` row: a Space on this computer. `mode` is kept as the row's text.
struct Project {
    Uuid id;
    Uuid workspace_id;
    std::string name;
    std::string slug;
    std::string mode;
    std::optional<std::string> root_path;
    std::optional<std::string> space_kind;
    std::optional<std::string> space_access;
};
HALVO_RECORD(Project, HALVO_F("id", id), HALVO_F("workspace_id", workspace_id),
             HALVO_F("name", name), HALVO_F("slug", slug), HALVO_F("mode", mode),
             HALVO_F("root_path", root_path), HALVO_F("space_kind", space_kind),
             HALVO_F("space_access", space_access).dflt())

Organization organization_from_row(const db::Row& row);
// Rows read by column name. A statement without `space_access` gives none for it; any other
// missing column, or a null in a required one, throws.
Workspace workspace_from_row(const db::Row& row);
Project project_from_row(const db::Row& row);

// The columns every Space lookup selects.
inline constexpr const char* kProjectColumns =
    "id, workspace_id, name, slug, mode, root_path, space_kind, space_access";

// `workspace_by_id`: the workspace row; an unknown id fails with "no rows returned by a query that
// expected to return at least one row".
Workspace workspace_by_id(const db::Pool& pool, const Uuid& workspace_id);

// `project_by_id`: the Space row; an unknown id fails like `workspace_by_id`.
Project project_by_id(const db::Pool& pool, const Uuid& project_id);

// `workspace_spaces` (also known as projects_of_workspace): the workspace's Spaces, oldest first;
// an empty list for an unknown workspace.
std::vector<Project> workspace_spaces(const db::Pool& pool, const Uuid& workspace_id);

// `workspaces_of_org`: the organisation's workspaces (local organisation id), oldest first.
std::vector<Workspace> workspaces_of_org(const db::Pool& pool, const Uuid& organization_id);
// `oldest_workspace_of_org`: the first of `workspaces_of_org`.
std::optional<Workspace> oldest_workspace_of_org(const db::Pool& pool, const Uuid& organization_id);
// `workspace_workos_org_id`: the WorkOS id of the workspace's organisation; none for an unknown
// workspace or one without an organisation.
std::optional<std::string> workspace_workos_org_id(const db::Pool& pool, const Uuid& workspace_id);
// `set_project_space_kind`: an unknown id changes nothing and is no error.
void set_project_space_kind(const db::Pool& pool, const Uuid& project_id,
                            const std::string& space_kind, const std::optional<Uuid>& team_id);

// `organization_by_workos_id`: the organisation row of a WorkOS organisation id, if any.
std::optional<Organization> organization_by_workos_id(const db::Pool& pool,
                                                      const std::string& workos_org_id);
// `upsert_organization`: inserts or renames the organisation. A name equal to the WorkOS id is the
// placeholder of callers that do not know the name: stored for a new row, never over a real name.
Organization upsert_organization(const db::Pool& pool, const std::string& workos_org_id,
                                 const std::string& name);

// `org_workspace_id` (also known as workspace_id_of_workos_org): the oldest local workspace of the
// organisation (its WorkOS id); "no local workspace for the session's organization" when there is
// none.
Uuid org_workspace_id(const db::Pool& pool, const std::string& workos_org_id);

// `session_workspace_id`: the local workspace of the signed-in session's organisation. Fails with
// "no organization-scoped session" when no session with an organisation is stored, with the session
// store's own error, or as `org_workspace_id` does.
Uuid session_workspace_id(cloud::SessionAccess& access, const db::Pool& pool);

// A name that can stand as one folder of a workspace root: not empty, not "." or "..", no "/", "\\"
// or NUL, not ".git" in any letter case (a Space folder holds its own git folder), and at most 255
// bytes (the Linux limit of one name).
bool is_plain_folder_name(std::string_view name);
// `parent` joined with the one folder `name`; a name that is not plain is refused with
// "not a plain folder name: {name}" (a "/" join with an absolute or climbing name would leave the
// parent).
std::filesystem::path child_folder(const std::filesystem::path& parent, std::string_view name);

// `project_with_folder`: the Space, its workspace and its folder (`project_by_id`, then
// `workspace_by_id`; the errors of either).
struct ProjectWithFolder {
    Project project;
    Workspace workspace;
    std::filesystem::path folder;
};
ProjectWithFolder project_with_folder(const db::Pool& pool, const Uuid& project_id);

// `relative_under`: whether `target` lies strictly below `base`, compared as texts across the
// Windows spellings (either slash, the verbatim prefix, the /c/ drive form, letter case): the
// number of the base's components and the target's remaining components joined with "/". None
// when not below, when equal, or when a remaining component is "..".
std::optional<std::pair<std::size_t, std::string>> relative_under(std::string_view base,
                                                                  std::string_view target);

// `project_for_path`: the Space whose folder holds the absolute path (the deepest folder wins; of
// equal depths the first row met), with the path relative to that folder; none outside every Space.
std::optional<std::pair<Uuid, std::string>> project_for_path(const db::Pool& pool,
                                                             std::string_view path);

// The folder of a Space (also known as space_folder_path): its own `root_path` when set (an empty
// text counts as unset), otherwise the workspace root joined with its `slug`. A slug that is not a
// single folder name (empty, ".", "..", or holding a slash, backslash or NUL) would point outside
// the workspace root and is refused with "project {id} has no usable folder name".
std::filesystem::path space_folder(std::string_view workspace_root,
                                   const std::optional<std::string>& root_path,
                                   std::string_view slug, const Uuid& space_id);
std::filesystem::path space_folder(const Workspace& workspace, const Project& space);

}  // namespace halvo::spaces
