// Workspace and Space lookups of the local index, the Space folder rule and the signed-in
// organisation's workspace.
#include "spaces/workspaces.hpp"

#include "cloud/session.hpp"
#include "core/error.hpp"

namespace halvo::spaces {

Workspace workspace_from_row(const db::Row& row) {
    return Workspace{row.uuid("id"), row.opt_uuid("organization_id"), row.text("name"),
                     row.text("root_path")};
}

Project project_from_row(const db::Row& row) {
    return Project{row.uuid("id"),
                   row.uuid("workspace_id"),
                   row.text("name"),
                   row.text("slug"),
                   row.text("mode"),
                   row.opt_text("root_path"),
                   row.opt_text("space_kind"),
                   row.has_column("space_access") ? row.opt_text("space_access") : std::nullopt};
}

Workspace workspace_by_id(const db::Pool& pool, const Uuid& workspace_id) {
    auto row =
        pool.query_opt("select id, organization_id, name, root_path from workspaces where id = $1",
                       {workspace_id});
    if (!row) throw db::no_rows_error();
    return workspace_from_row(*row);
}

Project project_by_id(const db::Pool& pool, const Uuid& project_id) {
    auto row = pool.query_opt(
        std::string("select ") + kProjectColumns + " from projects where id = $1", {project_id});
    if (!row) throw db::no_rows_error();
    return project_from_row(*row);
}

std::vector<Project> workspace_spaces(const db::Pool& pool, const Uuid& workspace_id) {
    std::vector<Project> out;
    for (const auto& row :
         pool.query(std::string("select ") + kProjectColumns +
                        " from projects where workspace_id = $1 order by created_at",
                    {workspace_id}))
        out.push_back(project_from_row(row));
    return out;
}

Uuid org_workspace_id(const db::Pool& pool, const std::string& workos_org_id) {
    auto row = pool.query_opt(
        "select w.id from workspaces w join organizations o on o.id = w.organization_id "
        "where o.workos_org_id = $1 order by w.created_at limit 1",
        {workos_org_id});
    if (!row) throw Error("no local workspace for the session's organization");
    return row->uuid("id");
}

Uuid session_workspace_id(const db::Pool& pool) {
    auto org = cloud::current_org_id();
    if (!org) throw Error("no organization-scoped session");
    return org_workspace_id(pool, *org);
}

std::filesystem::path space_folder(std::string_view workspace_root,
                                   const std::optional<std::string>& root_path,
                                   std::string_view slug, const Uuid& space_id) {
    if (root_path && !root_path->empty()) return std::filesystem::path(*root_path);
    // The slug names one folder of the workspace root, never a path.
    if (slug.empty() || slug == "." || slug == ".." ||
        slug.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
        throw Error("project " + space_id.hyphenated() + " has no usable folder name");
    return std::filesystem::path(workspace_root) / std::filesystem::path(slug);
}

std::filesystem::path space_folder(const Workspace& workspace, const Project& space) {
    return space_folder(workspace.root_path, space.root_path, space.slug, space.id);
}

}  // namespace halvo::spaces
